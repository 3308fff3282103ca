// Figures of the browser page in headless Chromium (the page's test driver,
// tests/web/page.mjs): its size, plain and gzipped as a server sends it;
// load to live view; input to changed view; poses a second reaching
// TRACKSIM. Each over both ways in: straight into memory, and typed as keys.
//
// usage: node scripts/bench-web.mjs BUILD_DIR
//
// Load to live view: from the start of the page's navigation to the first
// frame the emulator hands the page with GAMESIM's title bar on it (its
// first cell's grey), over several loads. Input to changed view: a key of
// the puck (S, its pitch, pressed and let go in turn at uneven intervals)
// to the first frame whose axis-3 row differs from the frame before. Poses a second: a drag that moves the mouse every 8 ms for 3 s;
// the mailbox's sequence counts the poses that came in, its "taken" the
// ones the game's requests got (one a timer tick at most).
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import * as driver from "../tests/web/page.mjs";

const LOADS = 5;
const INPUTS = 100;
const DRAG_SECONDS = 3;
// GAMESIM's title bar (attribute 70h) and its axis-3 row, in the frame's
// pixels (8 by 16 a character).
const TITLE_PIXEL = { x: 2, y: 2, grey: 170 };
const AXIS3_ROWS = { from: (4 + 3) * 16, to: (4 + 4) * 16 };

const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function Percentile(values, p) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil(p / 100 * sorted.length) - 1)];
}

function Size(folder) {
    let plain = 0, gzipped = 0;
    const each = {};
    for (const entry of fs.readdirSync(folder, { recursive: true, withFileTypes: true })) {
        if (!entry.isFile())
            continue;
        const data = fs.readFileSync(path.join(entry.parentPath ?? entry.path, entry.name));
        const packed = zlib.gzipSync(data, { level: 9 }).length;
        plain += data.length;
        gzipped += packed;
        each[entry.name] = [data.length, packed];
    }
    return { plain, gzipped, each };
}

// Watches the emulator's frames from inside the page (an init script):
// when the view first appears, and when the axis-3 row changes after an
// input.
function WatchFrames({ title, rows }) {
    const watch = window.benchWatch = { viewAt: 0, inputAt: 0, latencies: [], last: null };
    const Attach = () => {
        const ci = window.zaviPage && window.zaviPage.ci;
        if (!ci)
            return setTimeout(Attach, 1);
        ci.events().onFrame((rgb) => {
            const now = performance.now();
            if (!rgb)
                return;
            const width = ci.width();
            const at = (title.y * width + title.x) * 3;
            if (!watch.viewAt && rgb[at] === title.grey && rgb[at + 1] === title.grey)
                watch.viewAt = now;
            const row = rgb.subarray(rows.from * width * 3, rows.to * width * 3);
            if (watch.last && watch.inputAt && row.some((v, i) => v !== watch.last[i])) {
                watch.latencies.push(now - watch.inputAt);
                watch.inputAt = 0;
            }
            watch.last = row.slice();
        });
    };
    for (const kind of ["keydown", "keyup"])
        window.addEventListener(kind, () => {
            watch.inputAt = performance.now();
        }, { capture: true });
    Attach();
}

async function OpenWatched(browser, url, query) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
    await context.addInitScript(WatchFrames, { title: TITLE_PIXEL, rows: AXIS3_ROWS });
    const page = await context.newPage();
    await page.goto(url + query);
    await driver.WaitLive(page);
    await page.waitForFunction(() => window.benchWatch.viewAt > 0, null, { timeout: 10000 });
    return { context, page };
}

async function Latencies(page) {
    for (let i = 0; i < INPUTS; i++) {
        const before = await page.evaluate(() => window.benchWatch.latencies.length);
        await (i % 2 ? page.keyboard.up("KeyS") : page.keyboard.down("KeyS"));
        const waited = Date.now();
        while (await page.evaluate(() => window.benchWatch.latencies.length) === before && Date.now() - waited < 1000)
            await Sleep(5);
        await Sleep(40 + (i * 37) % 90);
    }
    return page.evaluate(() => window.benchWatch.latencies);
}

// Poses into the mailbox and poses served, a second, over a drag as fast
// as the page takes it: a pointer move on the square at every turn the
// page gets (the emulator shares its thread), for DRAG_SECONDS; read
// through the page's own reader of the mailbox.
async function PosesPerSecond(page) {
    return page.evaluate(async (seconds) => {
        const poses = await import("./poses.js");
        const mailbox = poses.OpenMemoryRoute(window.zaviPage.ci);
        const pad = document.getElementById("pad");
        const box = pad.getBoundingClientRect();
        const Move = (type, x) => pad.dispatchEvent(new PointerEvent(type, {
            bubbles: true, pointerId: 1, button: 0, clientX: x, clientY: box.top + box.height / 2 }));
        let x = box.left + 10, moves = 0;
        Move("pointerdown", x);
        const taken = new Set();
        const first = mailbox.Sequence();
        const began = performance.now();
        while (performance.now() - began < seconds * 1000) {
            x = x >= box.right - 10 ? box.left + 10 : x + 1;
            Move("pointermove", x);
            moves++;
            taken.add(mailbox.Taken());
            await new Promise((resolve) => setTimeout(resolve, 0));
        }
        const elapsed = (performance.now() - began) / 1000;
        // The key route's last poses are still going in.
        await new Promise((resolve) => setTimeout(resolve, 200));
        Move("pointerup", x);
        return { arrived: ((mailbox.Sequence() - first + 65535) % 65535) / elapsed, served: taken.size / elapsed,
                 moves: moves / elapsed };
    }, DRAG_SECONDS);
}

async function Main() {
    const build = process.argv[2];
    if (!build) {
        console.error("usage: node scripts/bench-web.mjs BUILD_DIR");
        return 2;
    }
    const folder = path.resolve(build, "web");
    const size = Size(folder);
    const wasm = size.each["wdosbox.wasm"];
    const kb = (n) => (n / 1024).toFixed(0) + " KB";
    console.log(`the page: ${kb(size.plain)}, ${kb(size.gzipped)} gzipped (each file as a server compresses it); ` +
                `of it wdosbox.wasm ${kb(wasm[0])}, ${kb(wasm[1])} gzipped`);
    const server = await driver.Serve(folder);
    const browser = await driver.Launch();
    try {
        for (const [name, query] of [["straight into memory", ""], ["typed as keys", "?route=keys"]]) {
            const loads = [], ready = [];
            let opened = null;
            for (let i = 0; i < LOADS; i++) {
                if (opened)
                    await opened.context.close();
                opened = await OpenWatched(browser, server.url, query);
                loads.push(await opened.page.evaluate(() => window.benchWatch.viewAt));
                ready.push(await opened.page.evaluate(() => window.zaviPage.started));
            }
            const latencies = await Latencies(opened.page);
            const rates = await PosesPerSecond(opened.page);
            await opened.context.close();
            console.log(`poses ${name}:`);
            console.log(`  load to live view: median ${Percentile(loads, 50).toFixed(0)} ms over ${LOADS} loads ` +
                        `(${loads.map((v) => v.toFixed(0)).join(", ")}); the emulator ready after ` +
                        `${Percentile(ready, 50).toFixed(0)} ms`);
            console.log(`  input to changed view: p50 ${Percentile(latencies, 50).toFixed(0)} ms, ` +
                        `p99 ${Percentile(latencies, 99).toFixed(0)} ms (${latencies.length} of ${INPUTS} inputs seen)`);
            console.log(`  poses a second reaching TRACKSIM's mailbox: ${rates.arrived.toFixed(0)} from ` +
                        `${rates.moves.toFixed(0)} pointer moves a second; served to the game: ` +
                        `${rates.served.toFixed(0)} (one a timer tick at most, 18.2)`);
        }
    } finally {
        await browser.close();
        server.Stop();
    }
    return 0;
}

process.exitCode = await Main();
