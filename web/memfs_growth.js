// Run inside the program's module (emscripten --post-js), where its in-memory file system is in
// scope. USERS.DAT grows by a record at a time; the file system grows a file past 1 MB by an
// eighth of its size each time, copying it whole each time: some nine times the file's size in
// all, and most of a long conversion's time in the page. Doubling copies it about once. An
// emscripten whose file system is not found here keeps its own growth.
if (typeof MEMFS !== 'undefined' && typeof MEMFS.expandFileStorage === 'function') {
  MEMFS.expandFileStorage = function (node, newCapacity) {
    const previous = node.contents ? node.contents.length : 0;
    if (previous >= newCapacity) return;
    const contents = new Uint8Array(Math.max(newCapacity, previous * 2, 256));
    if (node.usedBytes > 0) contents.set(node.contents.subarray(0, node.usedBytes), 0);
    node.contents = contents;
  };
}
