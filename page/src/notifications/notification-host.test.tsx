// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { NotificationHost, type NotificationHostProps } from "./notification-host";
import { notify } from "./notify";
import { notificationStore } from "./store";

const START = 1_700_000_000_000;
let cardHeight = 40;

function stage(message: string): "shown" | "leaving" | "gone" {
  const toast = notificationStore.getState().toasts.find((t) => t.message === message);
  if (!toast) {
    expect(screen.queryByText(message)).toBeNull();
    return "gone";
  }
  return toast.visible ? "shown" : "leaving";
}

function at(ms: number) {
  act(() => vi.advanceTimersByTime(START + ms - Date.now()));
}

function renderHost(props: NotificationHostProps = {}) {
  return render(<NotificationHost containerClassName="min-w-[250px]" {...props} />);
}

const card = (message: string) => screen.getByText(message).parentElement as HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
  cardHeight = 40;
  // jsdom lays nothing out; give every wrapper a height so the host measures it.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ height: cardHeight }) as DOMRect,
  );
});

afterEach(() => {
  cleanup();
  notify.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("dismissal timers", () => {
  it.each([
    { name: "success", raise: notify.success, leavesAt: 2000 },
    { name: "error", raise: notify.error, leavesAt: 4000 },
    { name: "blank", raise: notify, leavesAt: 4000 },
    { name: "success with a host option", raise: notify.success, leavesAt: 1000, props: { toastOptions: { success: { duration: 1000 } } } },
  ])("$name leaves at $leavesAt ms and is gone 1000 ms later", ({ raise, leavesAt, props }) => {
    renderHost(props);
    act(() => void raise("Note"));
    at(leavesAt - 1);
    expect(stage("Note")).toBe("shown");
    at(leavesAt);
    expect(stage("Note")).toBe("leaving");
    at(leavesAt + 999);
    expect(stage("Note")).toBe("leaving");
    at(leavesAt + 1000);
    expect(stage("Note")).toBe("gone");
  });

  it("keeps a loading notification until it is dismissed", () => {
    renderHost();
    let id = "";
    act(() => void (id = notify.loading("Loading PDF file...")));
    at(600_000);
    expect(stage("Loading PDF file...")).toBe("shown");
    act(() => notify.dismiss(id));
    at(601_000);
    expect(stage("Loading PDF file...")).toBe("gone");
  });

  it("adds the time the pointer rested on a card to its display time", () => {
    const { container } = renderHost();
    act(() => void notify.success("Loaded successfully!"));
    at(500);
    fireEvent.mouseEnter(container.firstElementChild!);
    at(3500);
    expect(stage("Loaded successfully!")).toBe("shown");
    fireEvent.mouseLeave(container.firstElementChild!);
    // 2000 ms of display time plus the 3000 ms pause.
    at(4999);
    expect(stage("Loaded successfully!")).toBe("shown");
    at(5000);
    expect(stage("Loaded successfully!")).toBe("leaving");
  });

  it("dismisses a notification raised while paused only after the pause plus its time", () => {
    const { container } = renderHost();
    fireEvent.mouseEnter(container.firstElementChild!);
    act(() => void notify.success("During"));
    at(4000);
    fireEvent.mouseLeave(container.firstElementChild!);
    at(5999);
    expect(stage("During")).toBe("shown");
    at(6000);
    expect(stage("During")).toBe("leaving");
  });

  it("holds display times while the window is out of sight, also when the pointer comes and goes meanwhile", () => {
    const { container, rerender } = renderHost();
    const hold = (held: boolean) => rerender(<NotificationHost containerClassName="min-w-[250px]" held={held} />);
    act(() => void notify.success("Loaded successfully!"));
    at(500);
    hold(true);
    at(1000);
    fireEvent.mouseEnter(container.firstElementChild!);
    at(2000);
    hold(false);
    at(3000);
    fireEvent.mouseLeave(container.firstElementChild!);
    // 2000 ms of display time plus the 2500 ms from 500 to 3000.
    at(4499);
    expect(stage("Loaded successfully!")).toBe("shown");
    at(4500);
    expect(stage("Loaded successfully!")).toBe("leaving");
  });
});

describe("a notification dismissed before it is measured", () => {
  // The Crop handler raises and dismisses its loading note within one step; the
  // host measures it only on the next render, and that report must not keep
  // it in the store.
  it("plays its leaving animation once measured and is gone 1000 ms after the dismissal", () => {
    renderHost();
    act(() => {
      const id = notify.loading("Cropping PDF file...");
      notify.dismiss(id);
      notify.success("Cropped successfully!");
    });
    expect(notificationStore.getState().toasts.find((t) => t.message === "Cropping PDF file...")?.height).toBe(40);
    expect(card("Cropping PDF file...").style.animation).toMatch(/fade-out|leave/);
    at(999);
    expect(stage("Cropping PDF file...")).toBe("leaving");
    at(1000);
    expect(stage("Cropping PDF file...")).toBe("gone");
    expect(stage("Cropped successfully!")).toBe("shown");
  });
});

describe("drawing", () => {
  it("draws a card invisible and still until it has a height, then animates it in", async () => {
    cardHeight = 0;
    renderHost();
    act(() => void notify.success("Hello"));
    expect(card("Hello").style.opacity).toBe("0");
    expect(card("Hello").style.animation).toBe("");

    cardHeight = 40;
    act(() => void notify.success("Hello again", { id: notificationStore.getState().toasts[0].id }));
    await act(async () => {
      await Promise.resolve();
    });
    expect(card("Hello again").style.animation).toMatch(/fade-in|enter/);
  });

  it("measures again when the content of a card changes", async () => {
    renderHost();
    let id = "";
    act(() => void (id = notify.loading("Loading")));
    cardHeight = 64;
    act(() => void notify.success("Loaded, with\na second line", { id }));
    await act(async () => {
      await Promise.resolve();
    });
    expect(notificationStore.getState().toasts[0].height).toBe(64);
  });

  it.each([
    {
      name: "a custom notification is its message alone",
      raise: () => notify.custom(<span>custom body</span>),
      props: {},
      text: "custom body",
      isCard: false,
    },
    {
      name: "a render function draws in place of the card",
      raise: () => notify.success("drawn"),
      props: { children: (t: { message: unknown }) => <p>{`fn: ${String(t.message)}`}</p> },
      text: "fn: drawn",
      isCard: false,
    },
    {
      name: "otherwise the standard card announces the message",
      raise: () => notify.error("standard"),
      props: {},
      text: "standard",
      isCard: true,
    },
  ])("$name", ({ raise, props, text, isCard }) => {
    renderHost(props as NotificationHostProps);
    act(() => void raise());
    const element = screen.getByText(text);
    expect(element.getAttribute("role") === "status").toBe(isCard);
    if (isCard) {
      expect(element.getAttribute("aria-live")).toBe("polite");
      expect(card(text).style.maxWidth).toBe("350px");
    }
  });

  it.each([
    { name: "loading: the spinner alone", raise: () => notify.loading("m"), parts: ["notification-spinner"] },
    { name: "success: the check mark over the spinner", raise: () => notify.success("m"), parts: ["notification-spinner", "notification-check-mark"] },
    { name: "error: the error mark over the spinner", raise: () => notify.error("m"), parts: ["notification-spinner", "notification-error-mark"] },
    { name: "blank: none", raise: () => notify("m"), parts: [] },
    { name: "a text icon replaces them", raise: () => notify.success("m", { icon: "★" }), parts: [], text: "★" },
    { name: "a null icon shows none", raise: () => notify.error("m", { icon: null }), parts: [] },
  ])("icon of $name", ({ raise, parts, text }) => {
    renderHost();
    act(() => void raise());
    const drawn = card("m");
    expect([...drawn.querySelectorAll("[class]")].map((e) => e.className)).toEqual(parts);
    expect(drawn.childElementCount).toBe(parts.length > 0 || text ? 2 : 1);
    if (text) expect(drawn.firstElementChild?.textContent).toBe(text);
  });

  it("places the container 16px from every edge above the page and lets the pointer through", () => {
    const { container } = renderHost();
    const host = container.firstElementChild as HTMLElement;
    expect(host.className).toBe("min-w-[250px]");
    expect(host.style).toMatchObject({
      position: "fixed",
      top: "16px",
      left: "16px",
      right: "16px",
      zIndex: "9999",
      pointerEvents: "none",
    });
    // Above the strip that the page reserves at the bottom, if any.
    expect(host.getAttribute("style")).toContain("bottom: calc(16px + var(--notifications-reserved-bottom, 0px))");
  });
});
