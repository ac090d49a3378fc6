// Loaded with --import before the library: the library's module loader adopts
// this object as its Module and hangs its heap views on it, which lets the
// benchmark read how far the WebAssembly memory has grown (it never shrinks,
// so its size at the end is its peak).
globalThis.$libmupdf_wasm_Module = {};
