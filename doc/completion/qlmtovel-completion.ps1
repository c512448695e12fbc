# PowerShell completion for qlmtovel.exe: its options while no path has come, then file names.
# Load it in PowerShell with a dot and a blank before its path, in this folder:
#   . .\qlmtovel-completion.ps1
# and for every session from then on, the same line in your profile (notepad $PROFILE).

$qlmtovelOptions = @('--acp-from-level', '--acp=', '--eall', '--no-eall', '--overwrite', '--keep', '--batch', '--any-records', '--acp-map=', '--list', '--csv', '--json', '--backup', '--backup=', '--', '-h', '--help', '-V', '--version')

Register-ArgumentCompleter -Native -CommandName 'qlmtovel', 'qlmtovel.exe', '.\qlmtovel.exe' -ScriptBlock {
  param($wordToComplete, $commandAst, $cursorPosition)
  # The words before the one completed, the program's name left out.
  $before = @($commandAst.CommandElements | Select-Object -Skip 1 |
      Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
      ForEach-Object { $_.Extent.Text })
  foreach ($word in $before) {
    # After "--" or the first path every word is a path: nothing here, so PowerShell
    # completes file names.
    if ($word -ceq '--' -or -not $word.StartsWith('--')) { return }
  }
  if (-not $wordToComplete.StartsWith('-')) { return }
  $qlmtovelOptions | Where-Object { $_.StartsWith($wordToComplete, [System.StringComparison]::Ordinal) } |
    ForEach-Object { [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterName', $_) }
}
