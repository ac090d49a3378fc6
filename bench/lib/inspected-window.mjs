// The real window under Xvfb as a person has it: started without
// WebKitWebDriver, whose automation takes over the file input (a web view
// controlled by a driver never shows the program's file chooser; WebKit
// answers it from the driver's files or cancels it). The benchmark reads the
// page through WebKit's remote inspector instead (WEBKIT_INSPECTOR_HTTP_SERVER,
// which the development build's web view accepts), which changes nothing of
// the program's own roads.

import { requireFromPage, waitFor } from "../../tests/browser/lib/harness.mjs";
import { freePort, startApp, startDisplay, startSessionBus } from "../../tests/desktop/lib/desktop.mjs";
import { memorySampler } from "./memory.mjs";

const WebSocket = requireFromPage("ws");

/** A connection to the page's inspector: `executeScript(body)` as WebDriver's (a function body; gives its value). */
async function inspectorOf(port) {
  const socket = await waitFor(
    () =>
      new Promise((resolve) => {
        const ws = new WebSocket(`ws://127.0.0.1:${port}/socket/1/1/WebPage`);
        ws.once("open", () => resolve(ws));
        ws.once("error", () => resolve(null));
      }),
    { timeoutMs: 60000, intervalMs: 250, what: "the window's inspector" },
  );
  let target;
  let next = 1;
  const pending = new Map();
  const targetKnown = new Promise((resolve) => {
    socket.on("message", (data) => {
      const message = JSON.parse(String(data));
      if (message.method === "Target.targetCreated" && message.params.targetInfo.type === "page") {
        target = message.params.targetInfo.targetId;
        resolve();
      } else if (message.method === "Target.dispatchMessageFromTarget") {
        const inner = JSON.parse(message.params.message);
        pending.get(inner.id)?.(inner);
        pending.delete(inner.id);
      }
    });
  });
  await targetKnown;
  const send = (method, params) =>
    new Promise((resolve) => {
      const id = next++;
      pending.set(id, resolve);
      socket.send(JSON.stringify({ id: 1e9 + id, method: "Target.sendMessageToTarget",
        params: { targetId: target, message: JSON.stringify({ id, method, params }) } }));
    });
  return {
    async executeScript(body) {
      const answer = await send("Runtime.evaluate", { expression: `(() => { ${body} })()`, returnByValue: true });
      if (answer.error) throw new Error(answer.error.message);
      if (answer.result.wasThrown) throw new Error(`in the page: ${answer.result.result.description}`);
      return answer.result.result.value;
    },
    close: () => socket.close(),
  };
}

export async function openInspectedWindow() {
  const screen = await startDisplay();
  const bus = await startSessionBus();
  const port = await freePort();
  const env = { ...screen.env, DBUS_SESSION_BUS_ADDRESS: bus.address, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` };
  const app = startApp(env);
  let inspector;
  const sampler = memorySampler((pid, proc) => proc.name === "sheetcleave" && pid === app.child.pid);
  const stop = async () => {
    const peak = sampler.stop();
    inspector?.close();
    await app.stop();
    await screen.stop();
    await bus.stop();
    return peak;
  };
  try {
    inspector = await inspectorOf(port);
    await waitFor(() => inspector.executeScript(`return !!document.querySelector("h1")?.textContent.includes("Cleavio")`), {
      timeoutMs: 90000,
      intervalMs: 100,
      what: "the landing view",
    });
  } catch (error) {
    await stop();
    throw new Error(`${error.message}; ${app.output.stderr}`);
  }
  return {
    driver: inspector,
    env,
    home: screen.home,
    sampler,
    press: (name) =>
      inspector.executeScript(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(name)}).click()`),
    stop,
  };
}
