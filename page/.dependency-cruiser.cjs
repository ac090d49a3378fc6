// Which of the page's folders may import which (checked by `make check`, the
// test structure.page_imports). The folders are layers, and each imports only
// below it; from the top down:
//
//   views/          the React views
//   workflow/       the steps behind the views, and the state of the chosen file
//   engine/         the document engine: the page's client and the protocol,
//                   and on the worker's side its entry, job queue and documents
//   pdf/            the operations on the PDF library
//   model/          what every layer shares and that touches no library: page
//                   sizes, split options, the cut geometry, the page order,
//                   the user's messages
//
// notifications/ stands apart: the views and the workflow use it, and it
// imports nothing of ours. shell/ is the desktop shell's protocol on the
// page's origin (its addresses, headers and requests): the views, the
// workflow and the engine use it, it imports only model/, and pdf/ never
// reaches it, so the library layer does no transport. The views reach the engine only through the
// workflow, and only the worker's side of engine/ reaches pdf/, so the
// page's thread never loads the library. A cycle between folders fails too.
const LAYERS = ["views", "workflow", "engine", "pdf", "model"];

const importOnlyBelow = LAYERS.slice(1).map((layer, index) => ({
  name: `${layer}-imports-only-below`,
  severity: "error",
  comment: `${layer}/ imports only the folders below it.`,
  from: { path: `^src/${layer}/` },
  to: { path: `^src/(${LAYERS.slice(0, index + 1).join("|")})/` },
}));

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    ...importOnlyBelow,
    {
      name: "no-folder-cycle",
      severity: "error",
      comment: "Folders depend one way; a cycle between them means a layer is in the wrong place.",
      scope: "folder",
      from: { pathNot: "/test-fixtures$" },
      to: { circular: true, pathNot: "/test-fixtures$" },
    },
    {
      name: "no-circular",
      severity: "error",
      comment: "An import cycle ties modules that should change apart.",
      from: {},
      to: { circular: true },
    },
    {
      name: "views-through-the-workflow",
      severity: "error",
      comment: "The views reach the document engine only through the workflow.",
      from: { path: "^src/views/" },
      to: { path: "^src/(engine|pdf)/" },
    },
    {
      name: "workflow-on-the-client",
      severity: "error",
      comment: "The workflow runs on the page's thread: it uses the engine's client, never the PDF operations.",
      from: { path: "^src/workflow/" },
      to: { path: "^src/pdf/" },
    },
    {
      name: "notifications-stand-alone",
      severity: "error",
      from: { path: "^src/notifications/" },
      to: { path: "^src/(views|workflow|engine|pdf|model)/" },
    },
    {
      name: "worker-side-runs-pdf",
      severity: "error",
      comment: "Only the worker's entry and its documents run the PDF operations.",
      from: { path: "^src/engine/", pathNot: "^src/engine/(engine-worker|document-engine)(\\.test)?\\.ts$" },
      to: { path: "^src/pdf/" },
    },
    {
      name: "library-only-in-the-worker",
      severity: "error",
      comment: "The page's thread never loads the PDF library.",
      from: { path: "^src/(main\\.tsx$|views/|workflow/|notifications/|model/|engine/engine-client)" },
      to: { path: "^src/pdf/library\\.ts$", reachable: true },
    },
    {
      name: "shell-protocol-on-model",
      severity: "error",
      comment: "The shell's protocol stands on the vocabulary alone (its tests may show it meeting the library's stream).",
      from: { path: "^src/shell/", pathNot: "\\.test\\.ts$" },
      to: { path: "^src/(views|workflow|engine|pdf|notifications)/" },
    },
    {
      name: "pdf-does-no-transport",
      severity: "error",
      comment: "The library layer reads bytes it is given; the shell's protocol is the engine's to use.",
      from: { path: "^src/(pdf|model)/" },
      to: { path: "^src/shell/" },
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
