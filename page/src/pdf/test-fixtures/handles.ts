import { vi } from "vitest";

// The binding registers every library handle it wraps for release by the
// garbage collector, and takes it off that list when it is destroyed. A handle
// still registered after an operation is one that only the collector would
// give back, which on a large scan is how the WebAssembly heap runs out.
export function handlesLeftBy(operation: () => void): number {
  const live = new Set<unknown>();
  const register = FinalizationRegistry.prototype.register;
  const unregister = FinalizationRegistry.prototype.unregister;
  vi.spyOn(FinalizationRegistry.prototype, "register").mockImplementation(function (
    this: FinalizationRegistry<unknown>,
    ...args
  ) {
    // Names (the keys the binding hands out when it walks a dictionary) are
    // constants of the library, numbered below any address it allocates:
    // giving them back frees nothing.
    if (typeof args[1] !== "number" || args[1] >= NAME_LIMIT) live.add(args[2]);
    return register.apply(this, args);
  });
  vi.spyOn(FinalizationRegistry.prototype, "unregister").mockImplementation(function (
    this: FinalizationRegistry<unknown>,
    ...args
  ) {
    const removed = unregister.apply(this, args);
    if (removed) live.delete(args[0]);
    return removed;
  });
  try {
    operation();
  } finally {
    vi.restoreAllMocks();
  }
  return live.size;
}

const NAME_LIMIT = 4096;
