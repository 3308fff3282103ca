// The browser page driven in headless Chromium, for the page's test
// (test_page.mjs) and its figures (scripts/bench-web.mjs): the page served
// by scripts/web-serve.py, Debian's chromium driven by playwright-core
// (pinned in package-lock.json, installed by scripts/setup.sh test), the
// DOS screen read back from the emulated PC, the stand-ins for a gamepad
// and a phone's orientation, and the replay tool's answer for a pose.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, "..", "..");
const SERVE = path.join(ROOT, "scripts", "web-serve.py");

// What the page's stand-in game shows where (tools/dos/gameshow.cpp).
const SCREEN = { rows: 25, columns: 80, text: 0xB8000 };
const AXIS_ROW = 4, BUTTONSTATE_ROW = 11;

// Chromium: $ZAVI_CHROMIUM, or the first of Debian's names on PATH.
export function FindChromium() {
    if (process.env.ZAVI_CHROMIUM)
        return process.env.ZAVI_CHROMIUM;
    for (const folder of (process.env.PATH || "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(folder, name);
            if (fs.existsSync(candidate))
                return candidate;
        }
    }
    return null;
}

// Serves folder on a free port of this machine; resolves to {url, Stop}.
export function Serve(folder) {
    const server = spawn("python3", [SERVE, "--port", "0", folder], { stdio: ["ignore", "pipe", "inherit"] });
    return new Promise((resolve, reject) => {
        let said = "";
        server.stdout.on("data", (data) => {
            said += data;
            const found = said.match(/http:\/\/\S+\//);
            if (found)
                resolve({ url: found[0], Stop: () => server.kill() });
        });
        server.on("exit", (code) => reject(new Error("web-serve.py ended with status " + code)));
    });
}

// Headless Chromium with the flags a machine without network needs; the
// sandbox stays on unless this runs as root, where Chromium needs it off.
export async function Launch() {
    const executablePath = FindChromium();
    if (!executablePath)
        throw new Error("no chromium on PATH (scripts/setup.sh test installs it)");
    const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync"];
    return chromium.launch({ executablePath, args, chromiumSandbox: process.getuid?.() !== 0 });
}

// The Gamepad API's stand-in: navigator.getGamepads() gives window.testPad
// (null: no gamepad), which SetGamepad changes.
function GamepadStandIn() {
    window.testPad = null;
    navigator.getGamepads = () => [window.testPad];
}

export async function SetGamepad(page, pad) {
    await page.evaluate((pad) => {
        window.testPad = pad && {
            id: pad.id || "Test pad", index: 0, connected: true, mapping: "standard", timestamp: performance.now(),
            axes: pad.axes || [0, 0, 0, 0],
            buttons: Array.from({ length: 17 }, (_, i) => {
                const down = (pad.buttons || []).includes(i);
                return { pressed: down, touched: down, value: down ? 1 : 0 };
            }),
        };
    }, pad);
}

// Opens the page (query: its address's query, "" for none) in a new
// context (options: the context's, a phone's size, say), with the
// gamepad's stand-in, and waits for the view to be live.
export async function Open(browser, url, query = "", options = {}) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 1000 }, ...options });
    await context.addInitScript(GamepadStandIn);
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("requestfailed", (request) => problems.push("request failed: " + request.url()));
    page.on("response", (response) => {
        if (response.status() >= 400)
            problems.push(`status ${response.status()}: ${response.url()}`);
    });
    await page.goto(url + query);
    await WaitLive(page);
    return { context, page, problems };
}

// Waits for the view to be live; on a timeout, says what the page's status
// line says instead.
export async function WaitLive(page, timeout = 20000) {
    try {
        await page.waitForFunction(() => window.zaviPage && window.zaviPage.live, null, { timeout });
    } catch (error) {
        const status = await page.locator("#status").textContent().catch(() => "(unreadable)");
        throw new Error(`the view was not live after ${timeout} ms; the page's status: "${status}"`, { cause: error });
    }
}

// Polls until the text of the element (a CSS selector) matches pattern;
// resolves to that text, or fails with the text it had last.
export async function WaitForText(page, selector, pattern, timeout = 3000) {
    const until = Date.now() + timeout;
    for (;;) {
        const text = await page.locator(selector).textContent();
        if (pattern.test(text))
            return text;
        if (Date.now() > until)
            throw new Error(`${selector} should match ${pattern} within ${timeout} ms; it reads "${text}"`);
        await new Promise((resolve) => setTimeout(resolve, 30));
    }
}

// The phone's orientation, through the browser's own override (which
// takes a new orientation only once the one before is cleared).
const orientationSessions = new WeakMap();
export async function SetOrientation(page, context, alpha, beta, gamma) {
    if (!orientationSessions.has(page))
        orientationSessions.set(page, await context.newCDPSession(page));
    const session = orientationSessions.get(page);
    await session.send("DeviceOrientation.clearDeviceOrientationOverride");
    await session.send("DeviceOrientation.setDeviceOrientationOverride", { alpha, beta, gamma });
}

// The DOS text screen (80x25, character and attribute) as the emulated PC
// holds it, through the emulator's own copy of its memory: its module's
// memory dump, which reads every byte as the PC would (the text screen
// lies in the video card's memory, not in the PC's RAM). The dump reads
// HEAPU16 of the module, which this build does not set.
export async function ReadScreen(page) {
    const cells = await page.evaluate((screen) => {
        const module = window.zaviPage.ci.transport.module;
        module.HEAPU16 = new Uint16Array(module.HEAPU8.buffer);
        module._dumpMemory(true);
        const copy = module.memoryContents.memoryCopy;
        module.memoryContents = null;
        return Array.from(copy.subarray(screen.text, screen.text + screen.rows * screen.columns * 2));
    }, SCREEN);
    const rows = [];
    for (let row = 0; row < SCREEN.rows; row++) {
        let line = "";
        for (let column = 0; column < SCREEN.columns; column++)
            line += String.fromCharCode(cells[(row * SCREEN.columns + column) * 2]);
        rows.push(line);
    }
    return rows;
}

// What the view shows: the title, the six axes and buttonstate.
export function ReadView(rows) {
    const axes = [];
    for (let axis = 0; axis < 6; axis++)
        axes.push(Number.parseInt(rows[AXIS_ROW + axis].slice(2, 13), 10));
    const state = rows[BUTTONSTATE_ROW].match(/^buttonstate ([0-9a-f]{8}) /);
    return { title: rows[0].trim(), axes, buttonstate: state ? Number.parseInt(state[1], 16) : NaN };
}

export async function View(page) {
    return ReadView(await ReadScreen(page));
}

// The pose the page sent last, as TRACKSIM reports it.
export async function SentWords(page) {
    return page.evaluate(() => window.zaviPage.sent && window.zaviPage.sent.slice());
}

// The replay tool's rows for readings (lists of six words) with the INI
// text: [{axes, buttonstate}] a reading.
export function Replay(profile, ini, readings) {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), "zavi-web-"));
    try {
        fs.writeFileSync(path.join(work, "t.ini"), ini.replace(/\r?\n/g, "\r\n"));
        fs.writeFileSync(path.join(work, "t.trc"), readings.map((r) => r.join(" ") + "\n").join(""));
        const tune = process.env.ZAVI_TUNE || path.join(ROOT, "build", "tools", "zavitune", "zavitune");
        const run = spawnSync(tune, ["--profile", profile, "--ini", path.join(work, "t.ini"),
                                     path.join(work, "t.trc")], { encoding: "utf8", input: "" });
        if (run.status !== 0)
            throw new Error("zavitune: " + run.stderr);
        return run.stdout.trim().split("\n").slice(1).map((line) => {
            const numbers = line.split(",").map(Number);
            return { axes: numbers.slice(1, 7), buttonstate: numbers[7] };
        });
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }
}

// Polls until check(view) holds (resolves to that view) or the time is up
// (resolves to null).
export async function WaitForView(page, check, timeout = 5000) {
    const until = Date.now() + timeout;
    for (;;) {
        const view = await View(page);
        if (check(view))
            return view;
        if (Date.now() > until)
            return null;
        await new Promise((resolve) => setTimeout(resolve, 30));
    }
}
