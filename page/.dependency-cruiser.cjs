// Which of the page's folders may import which (checked by `make check`, the
// test structure.page_imports). From the top down:
//
//   views/          React views; use everything below
//   workflow/       the steps behind the views and their plain helpers; no React views
//   notifications/  the notification store and its host; nothing of ours below
//   engine/         the worker transport: client, protocol, worker, job queue
//   pdf/            the operations on the PDF library, run inside the worker
//
// The engine's protocol is the lowest layer: it defines what crosses to the
// worker, and pdf/ takes those types from it and from nothing else in engine/.
// Only the worker's entry reaches into pdf/, so the page's thread never loads
// the library (views and the workflow may use pdf/'s plain helpers, such as
// the cut geometry, as long as nothing they import reaches the library).
/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: "no-circular",
      severity: "error",
      comment: "An import cycle ties modules that should change apart.",
      from: {},
      to: { circular: true },
    },
    {
      name: "views-on-top",
      severity: "error",
      comment: "Nothing below the views imports them.",
      from: { path: "^src/(workflow|notifications|engine|pdf)/" },
      to: { path: "^src/views/" },
    },
    {
      name: "workflow-above-engine",
      severity: "error",
      comment: "The workflow uses the engine and the notifications' shape, never the other way round.",
      from: { path: "^src/(notifications|engine|pdf)/" },
      to: { path: "^src/workflow/" },
    },
    {
      name: "notifications-stand-alone",
      severity: "error",
      from: { path: "^src/notifications/" },
      to: { path: "^src/(engine|pdf)/" },
    },
    {
      name: "pdf-sees-only-the-protocol",
      severity: "error",
      comment: "The PDF operations take the shapes that cross to the worker from the protocol, and nothing else from the transport.",
      from: { path: "^src/pdf/" },
      to: { path: "^src/engine/", pathNot: "^src/engine/engine-protocol\\.ts$" },
    },
    {
      name: "transport-apart-from-pdf",
      severity: "error",
      comment: "Only the worker's entry runs the PDF operations.",
      from: { path: "^src/engine/", pathNot: "^src/engine/engine-worker\\.ts$" },
      to: { path: "^src/pdf/" },
    },
    {
      name: "library-only-in-the-worker",
      severity: "error",
      comment: "The page's thread never loads the PDF library.",
      from: { path: "^src/(main\\.tsx$|views/|workflow/|notifications/|engine/engine-client)" },
      to: { path: "^src/pdf/library\\.ts$", reachable: true },
    },
    {
      name: "mupdf-behind-pdf",
      severity: "error",
      from: { path: "^src/", pathNot: "^src/pdf/" },
      to: { path: "node_modules/mupdf/" },
    },
    {
      name: "tests-out-of-the-product",
      severity: "error",
      comment: "Test fixtures and tests are imported by tests and benchmarks only.",
      from: { path: "^src/", pathNot: "(\\.test\\.tsx?$|/test-fixtures/)" },
      to: { path: "(\\.test\\.tsx?$|/test-fixtures/)" },
    },
    {
      name: "resolvable",
      severity: "error",
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      exportsFields: ["exports"],
      conditionNames: ["import", "require", "node", "default", "types"],
      extensions: [".ts", ".tsx", ".js", ".mjs", ".json"],
    },
  },
};
