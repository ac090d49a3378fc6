// Which of the page's folders may import which (checked by `make check`, the
// test structure.page_imports). The folders are layers, and each imports only
// below it; from the top down:
//
//   views/          the React views
//   workflow/       the steps behind the views, and the state of the chosen file
//   engine/         the document engine: the page's client and the protocol,
//                   and on the worker's side its entry, job queue and documents
//   pdf/            the operations on the PDF library, in rooms (below)
//   imaging/        pixels and bytes without the library: the lossless JPEG
//                   cut and the cut finder over a grey picture
//   model/          what every layer shares and that touches no library: page
//                   sizes, split options, the cut geometry, the page order,
//                   the user's messages
//
// pdf/ itself is rooms, each on the ones below it, from the top down:
//
//   pdf/hidden/     taking out what lies outside each half, and its save
//   pdf/split/      planning the halves and writing them as an update
//   pdf/drawing/    previews and the small grey picture of a sheet
//   pdf/content/    a page's content: its frame, where it draws, its picture
//   pdf/file/       the file's structure: bytes, cross-reference, documents,
//                   the update and whole-file writers
//
// pdf/library.ts, the one importer of the library, stands under all of them;
// drawing/ and split/ do not use each other.
//
// notifications/ stands apart: the views and the workflow use it, and it
// imports nothing of ours. shell/ is the desktop shell's protocol on the
// page's origin (its addresses, headers and requests): the views, the
// workflow and the engine use it, it imports only model/, and pdf/ never
// reaches it, so the library layer does no transport. The views reach the engine only through the
// workflow, and only the worker's side of engine/ reaches pdf/, so the
// page's thread never loads the library. A cycle between folders fails too.
// Tests may reach a room through the rooms above it (a finder's test draws
// real pages, a writer's test splits them first); the rules are the product's.
const TESTS = "(\\.test\\.tsx?$|/test-fixtures/)";

const LAYERS = ["views", "workflow", "engine", "pdf", "imaging", "model"];
const PDF_ROOMS = ["hidden", "split", "drawing", "content", "file"];

const importOnlyBelow = LAYERS.slice(1).map((layer, index) => ({
  name: `${layer}-imports-only-below`,
  severity: "error",
  comment: `${layer}/ imports only the folders below it.`,
  from: { path: `^src/${layer}/`, pathNot: TESTS },
  to: { path: `^src/(${LAYERS.slice(0, index + 1).join("|")})/` },
}));

const roomsOnlyBelow = PDF_ROOMS.slice(1).map((room, index) => ({
  name: `pdf-${room}-imports-only-below`,
  severity: "error",
  comment: `pdf/${room}/ imports only the rooms below it.`,
  from: { path: `^src/pdf/${room}/`, pathNot: TESTS },
  to: { path: `^src/pdf/(${PDF_ROOMS.slice(0, index + 1).join("|")})/` },
}));

/** @type {import('dependency-cruiser').IConfiguration} */
const config = {
  forbidden: [
    ...importOnlyBelow,
    ...roomsOnlyBelow,
    {
      name: "drawing-and-split-apart",
      severity: "error",
      comment: "Drawing a sheet and splitting it stand side by side.",
      from: { path: "^src/pdf/(drawing|split)/", pathNot: TESTS },
      to: { path: "^src/pdf/(drawing|split)/", pathNot: "^src/pdf/$1/" },
    },
    {
      name: "imaging-on-model",
      severity: "error",
      comment: "The pixel and byte work touches no library and no other layer.",
      from: { path: "^src/imaging/", pathNot: TESTS },
      to: { path: "^src/(views|workflow|engine|pdf|shell|notifications)/" },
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
      comment: "Only the worker's entry and its documents (the engine and its start, the files it holds open, its blank judge, its halves' angles and its split's drawing) run the PDF operations.",
      from: { path: "^src/engine/", pathNot: "^src/engine/(engine-worker|document-engine|start-engine|open-file|blank-judge|half-angles|split-pages)(\\.test)?\\.ts$" },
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
      from: { path: "^src/(pdf|imaging|model)/" },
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

// Folders depend one way in the product. Tests and their fixtures are left out
// of this one check: a fixture builds files with the rooms above the one
// whose test uses it, which is a test's business, not a layer in the wrong place.
const productOnly = {
  ...config,
  forbidden: [
    {
      name: "no-folder-cycle",
      severity: "error",
      comment: "Folders depend one way; a cycle between them means a layer is in the wrong place.",
      scope: "folder",
      from: {},
      to: { circular: true },
    },
  ],
  options: { ...config.options, exclude: { path: TESTS } },
};

module.exports = process.env.DEPCRUISE_PRODUCT_ONLY ? productOnly : config;
