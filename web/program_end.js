// Run inside the program's module (emscripten --post-js), where Asyncify is in scope. The
// program ends by exit() while it is being resumed from a wait on the page, which throws its
// ExitStatus out of that resumption: with nobody to take it, a rejected promise that a browser
// reports as an uncaught exception (Firefox does, even when the page prevents it). The promise
// of qlmProgramEnd takes it instead, as the page asks for it once main has begun to wait.
Module['qlmProgramEnd'] = function () {
  return Asyncify.whenDone();
};
