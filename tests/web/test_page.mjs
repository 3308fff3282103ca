// The browser page in headless Chromium: it loads, reaches TRACKSIM's
// mailbox through the emulated PC's memory (and fails here when the
// emulator's internals change under it), and the axes and buttons the game
// stand-in shows on the DOS screen follow the mouse, the keyboard, a
// gamepad and a phone's orientation, as the replay tool computes them for
// the pose the page sent; the INI editor restarts the bridge with its
// text and shows all of its messages; the key route works where memory is
// out of reach. The page works from the keyboard alone, has no
// accessibility violations (axe-core), fits a phone's screen, shows its
// loading, goes full screen and keeps the INI text across a reload.
//
// usage: node test_page.mjs   (ZAVI_WEB_DIR: the built page, default
// build/web; ZAVI_TUNE: the replay tool; ZAVI_CHROMIUM: the browser)
// With --smoke only the first test runs (the release zip's test).
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, test } from "node:test";
import * as driver from "./page.mjs";

const PAGE_DIR = process.env.ZAVI_WEB_DIR || path.join(driver.ROOT, "build", "web");
const SMOKE = process.argv.includes("--smoke");

let server, browser, opened;

before(async () => {
    server = await driver.Serve(PAGE_DIR);
    browser = await driver.Launch();
    opened = await driver.Open(browser, server.url);
});

after(async () => {
    if (browser)
        await browser.close();
    if (server)
        server.Stop();
});

const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const AXE = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

async function Profile(page) {
    return page.evaluate(() => window.zaviPage.program.profile);
}

async function Ini(page) {
    return page.evaluate(() => window.zaviPage.ini[window.zaviPage.program.program]);
}

function Same(view, row) {
    return view.axes.every((value, i) => value === row.axes[i]) && view.buttonstate === row.buttonstate;
}

// Polls until the pose the page sent last satisfies wanted; resolves to it.
async function SentSuch(page, wanted, what) {
    for (const until = Date.now() + 5000; ; await Sleep(20)) {
        const words = await driver.SentWords(page);
        if (words && wanted(words))
            return words;
        assert.ok(Date.now() < until, `${what}: the page should have sent the pose, it sent ${words}`);
    }
}

// What the programs said, each message in one line: a message wider than
// the DOS screen goes on in lines indented two blanks.
async function Said(page) {
    return (await page.locator("#messages").textContent()).replace(/\n {2}/g, " ");
}

// A head change too large for one request reaches the game over the next
// ones; the largest (a half turn at sensitivity 7) takes 128 of them.
const SETTLED_REQUESTS = 130;

// The view settles on what the game gets for the pose the page sent last,
// held: the replay tool's last request of enough on that reading for all
// of a move to have reached the game. wanted
// (the words sent) tells the pose the input leads to, for inputs the
// page takes in on its next frame (a gamepad) or from an event (a phone).
async function Settles(page, what, wanted = () => true) {
    const words = await SentSuch(page, wanted, what);
    const held = driver.Replay(await Profile(page), await Ini(page), Array(SETTLED_REQUESTS).fill(words)).at(-1);
    const view = await driver.WaitForView(page, (v) => Same(v, held));
    assert.ok(view, `${what}: for the pose ${words.join(" ")} the game should get ${JSON.stringify(held)}, ` +
              `the view shows ${JSON.stringify(await driver.View(page))}`);
    return { words, held };
}

// Holds key down until the pose the page sent satisfies wanted (a held
// key moves the head frame by frame), then lets it go.
async function HoldUntil(page, key, wanted, what) {
    await page.keyboard.down(key);
    try {
        await SentSuch(page, wanted, what);
    } finally {
        await page.keyboard.up(key);
    }
}

const Equal = (expected) => (words) => words.every((word, i) => word === expected[i]);
const EndsIn = (expected) => (words) => Equal(expected)(words.slice(words.length - expected.length));

// The sign the game's axis takes when the reading's word moves up (the
// replay tool's second request, from before to before with word up).
async function SignOfChange(page, axis, word) {
    const before = await driver.SentWords(page);
    const moved = before.slice();
    moved[word] += 640;
    const rows = driver.Replay(await Profile(page), await Ini(page), [before, moved]);
    return Math.sign(rows[1].axes[axis]);
}

// Runs move() while sampling the view; the signs axis showed, from the
// moment it showed 0 (nothing left of a move before).
async function SignsWhile(page, axis, move) {
    assert.ok(await driver.WaitForView(page, (view) => view.axes[axis] === 0), `axis ${axis} comes to rest`);
    const signs = new Set();
    let moving = true;
    const sampling = (async () => {
        while (moving) {
            const value = (await driver.View(page)).axes[axis];
            if (value)
                signs.add(Math.sign(value));
        }
    })();
    await move();
    moving = false;
    await sampling;
    return signs;
}

async function PadCentre(page) {
    await page.locator("#pad").scrollIntoViewIfNeeded();
    const box = await page.locator("#pad").boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function Drag(page, dx, dy, steps = 24) {
    const centre = await PadCentre(page);
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.down();
    for (let i = 1; i <= steps; i++) {
        await page.mouse.move(centre.x + dx * i / steps, centre.y + dy * i / steps);
        await Sleep(25);
    }
    await page.mouse.up();
}

// The bounding box of selector's element, in the viewport's coordinates.
async function Box(page, selector) {
    return page.evaluate((selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, left: box.left, right: box.right };
    }, selector);
}

async function Restarted(page, start) {
    const run = await page.evaluate(() => window.zaviPage.run);
    await start();
    await page.waitForFunction((run) => window.zaviPage.run > run && window.zaviPage.live, run,
                               { timeout: 20000 });
}

test("the page loads, finds TRACKSIM's mailbox in the emulated PC's memory and shows the view", async () => {
    const { page, problems } = opened;
    const state = await page.evaluate(() => ({
        route: window.zaviPage.route && window.zaviPage.route.kind, reason: window.zaviPage.routeReason,
        status: document.getElementById("status").textContent,
    }));
    // The page knows where this emulator build keeps the PC's memory; a
    // build that keeps it elsewhere sends the page to its key route.
    assert.equal(state.route, "memory", `the page should reach the PC's memory; it took the ${state.route} ` +
                 `route (${state.reason}), its status says "${state.status}"`);
    assert.ok(await driver.WaitForView(page, (view) =>
        /^GAMESIM live view +profile A +block at \d+ +interrupt 6\wh$/.test(view.title)), "the view of profile A");
    assert.match(await Said(page), /^TRACKSIM installed: .*\nKEYPOSE installed: /m);
    await page.keyboard.press("KeyQ");
    await Settles(page, "the first pose");
    // TRACKSIM served the newest pose written to its mailbox.
    await page.waitForFunction(() => window.zaviPage.route.Taken() === window.zaviPage.route.Sequence(), null,
                               { timeout: 3000 });
    await driver.WaitForText(page, "#route", /straight into TRACKSIM's mailbox .*: \d+ a second reach it/);
    assert.deepEqual(problems, []);
});

test("the mouse turns the head both ways, nods it and rolls it; the right button drags the puck", { skip: SMOKE },
     async () => {
    const { page } = opened;
    const right = await SignOfChange(page, 0, 0);
    assert.deepEqual(await SignsWhile(page, 0, () => Drag(page, 150, 0)), new Set([right]));
    assert.deepEqual(await SignsWhile(page, 0, () => Drag(page, -150, 0)), new Set([-right]));
    const up = await SignOfChange(page, 1, 1);
    assert.deepEqual(await SignsWhile(page, 1, () => Drag(page, 0, -100)), new Set([up]));
    await Settles(page, "after the drags");
    const centre = await PadCentre(page);
    await page.mouse.move(centre.x, centre.y);
    for (let i = 0; i < 6; i++)
        await page.mouse.wheel(0, 100);
    const { held } = await Settles(page, "the wheel");
    assert.notEqual(held.axes[2], 0, "the roll should reach the game");
    await page.mouse.down({ button: "right" });
    await page.mouse.move(centre.x + 40, centre.y + 60, { steps: 5 });
    const puck = await Settles(page, "the puck dragged");
    assert.notEqual(puck.held.axes[3], 0, "the puck's pitch should reach the game");
    await page.mouse.up({ button: "right" });
    const back = await Settles(page, "the puck let go");
    assert.deepEqual(back.words.slice(3), [0, 0, 0]);
});

test("the keyboard: arrows turn the head, W A S D and 1 2 3 work the puck, C centres", { skip: SMOKE }, async () => {
    const { page } = opened;
    const left = -(await SignOfChange(page, 0, 0));
    const yaw = (await driver.SentWords(page))[0];
    // Held for a turn of 30 degrees at least (a third of a second).
    const signs = await SignsWhile(page, 0, () =>
        HoldUntil(page, "ArrowLeft", (words) => words[0] < yaw - 5461, "ArrowLeft held"));
    assert.deepEqual(signs, new Set([left]));
    await page.keyboard.down("KeyS");
    await page.keyboard.down("Digit1");
    await page.keyboard.down("Digit3");
    const { words, held } = await Settles(page, "puck pitch and buttons 1 and 3 held");
    assert.deepEqual(words.slice(3), [16384, 0, 5]);
    assert.notEqual(held.buttonstate, driver.Replay(await Profile(page), await Ini(page), [[0, 0, 0, 0, 0, 0]])[0].buttonstate);
    for (const key of ["KeyS", "Digit1", "Digit3"])
        await page.keyboard.up(key);
    await page.keyboard.press("KeyC");
    const centred = await Settles(page, "centred", Equal([0, 0, 0, 0, 0, 0]));
    assert.deepEqual(centred.words, [0, 0, 0, 0, 0, 0]);
});

test("a gamepad: the left stick and A, B, X are the puck, the right stick the head", { skip: SMOKE }, async () => {
    const { page } = opened;
    await driver.SetGamepad(page, { axes: [-0.5, 1, 0, 0], buttons: [0, 2, 5] });
    const { words } = await Settles(page, "the gamepad's left stick, A and X, and RB",
                                    EndsIn([3641, 16384, -8192, 5]));
    assert.deepEqual(words.slice(2), [3641, 16384, -8192, 5]);
    await driver.WaitForText(page, "#gamepad", /Test pad/);
    await driver.SetGamepad(page, { axes: [0, 0, 0, 0] });
    await Settles(page, "the gamepad at rest", EndsIn([0, 0, 0, 0]));
    const right = await SignOfChange(page, 0, 0);
    const signs = await SignsWhile(page, 0, async () => {
        for (let x = 0; x <= 1; x += 0.05) {
            await driver.SetGamepad(page, { axes: [0, 0, x, 0] });
            await Sleep(30);
        }
    });
    assert.deepEqual(signs, new Set([right]));
    await driver.SetGamepad(page, null);
    const gone = await Settles(page, "the gamepad gone", Equal([0, 0, 0, 0, 0, 0]));
    assert.deepEqual(gone.words, [0, 0, 0, 0, 0, 0]);
});

test("a phone's orientation turns and rolls the head", { skip: SMOKE }, async () => {
    const { page, context } = opened;
    await page.locator("#phone").click();
    await driver.WaitForText(page, "#phone-status", /^On/);
    // The first orientation after the phone is turned on is its zero: the
    // next one goes in once the page has had it (the page's listener
    // comes first, so the test's sees each event after it; events without
    // angles, as when an override is cleared, the page passes over).
    await page.evaluate(() => {
        window.orientations = 0;
        window.addEventListener("deviceorientation", (event) => {
            if (event.alpha !== null && event.beta !== null && event.gamma !== null)
                window.orientations++;
        });
    });
    await driver.SetOrientation(page, context, 100, 80, 0);
    await page.waitForFunction(() => window.orientations > 0, null, { timeout: 3000 });
    await driver.SetOrientation(page, context, 100, 80, 30);
    const rolled = await Settles(page, "the phone tilted to the side", (words) => words[2] === 5461);
    assert.equal(rolled.words[2], 5461);
    assert.notEqual(rolled.held.axes[2], 0);
    // Turning the phone to the left (alpha goes up) turns the head left.
    const left = -(await SignOfChange(page, 0, 0));
    const signs = await SignsWhile(page, 0, async () => {
        for (let alpha = 100; alpha <= 140; alpha += 2) {
            await driver.SetOrientation(page, context, alpha, 80, 30);
            await Sleep(30);
        }
    });
    assert.deepEqual(signs, new Set([left]));
    await page.locator("#centre").click();
    await Settles(page, "centred from where the phone is");
});

test("the INI editor restarts the bridge with its text and shows what it said", { skip: SMOKE }, async () => {
    const { page } = opened;
    const sample = await Ini(page);
    await page.locator("#ini").fill(sample + "\nheadrollthresh = 100\nbogus = 1\n");
    await Restarted(page, () => page.locator("#ini-restart").click());
    // The parser's error goes to standard error: it is on the DOS screen
    // the view took over.
    assert.match(await Said(page), /^Unknown command: bogus$/m);
    const centre = await PadCentre(page);
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.wheel(0, 100);
    const { words, held } = await Settles(page, "a small roll past the new dead band");
    assert.notEqual(held.axes[2], 0, "the pose " + words.join(" "));
});

test("beside the DOS screen, which way each axis turns, as the bridge turns it", { skip: SMOKE }, async () => {
    const { page } = opened;
    const screen = await Box(page, "#screen"), axes = await Box(page, "#axes");
    assert.ok(axes.top >= screen.bottom && axes.top - screen.bottom < 40,
              `the axes' note right under the DOS screen: ${JSON.stringify({ screen, axes })}`);
    const still = [0, 0, 0, 0, 0, 0];
    // axis, the reading's word that moves, by how much, the move's words.
    const moves = [[0, 0, 640, "the head turns right"], [1, 1, 640, "the head looks up"],
                   [2, 2, 5000, "the head leans right"], [3, 3, 16384, "the puck tilts down"],
                   [0, 4, 16384, "the puck tilts right"]];
    for (const [axis, word, by, move] of moves) {
        const moved = still.slice();
        moved[word] = by;
        const sign = Math.sign(driver.Replay(await Profile(page), await Ini(page), [still, moved])[1].axes[axis]);
        assert.notEqual(sign, 0, `the move of word ${word} reaches axis ${axis}`);
        assert.match(await page.locator("#axes dd").nth(axis).textContent(),
                     new RegExp(`${sign > 0 ? "positive" : "negative"} while ${move}`), `axis ${axis}`);
    }
});

test("the keys do what they say: arrows on a program's button steer, Space and Enter hold a puck button",
     { skip: SMOKE }, async () => {
    const { page } = opened;
    const before = await page.evaluate(() => ({ run: window.zaviPage.run, program: window.zaviPage.program.program }));
    await page.locator('#programs button[aria-pressed="true"]').focus({ timeout: 3000 });
    const yaw = (await driver.SentWords(page))[0];
    await HoldUntil(page, "ArrowRight", (words) => words[0] > yaw + 300, "ArrowRight on the program's button");
    const after = await page.evaluate(() => ({ run: window.zaviPage.run, program: window.zaviPage.program.program,
                                              live: window.zaviPage.live }));
    assert.deepEqual(after, { ...before, live: true }, "the arrow keys neither switch nor restart the program");
    for (const [key, bit] of [["Space", 0], ["Enter", 1]]) {
        await page.locator(`[data-puck-button="${bit}"]`).focus();
        await page.keyboard.down(key);
        await Settles(page, `${key} on Puck ${bit + 1}`, (words) => words[5] === 1 << bit);
        await page.keyboard.up(key);
        await Settles(page, `${key} let go on Puck ${bit + 1}`, (words) => words[5] === 0);
    }
    await page.keyboard.press("KeyC");
});

test("Tab reaches every control of the page", { skip: SMOKE }, async () => {
    const { page } = opened;
    // Each control is numbered, and named for the message.
    const names = await page.evaluate(() => Array.from(
        document.querySelectorAll("button, a[href], textarea, input, select, [tabindex]"), (element, i) => {
            element.dataset.control = String(i);
            return element.id || element.name || element.textContent.trim().slice(0, 30);
        }));
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const reached = new Set();
    for (let i = 0; i < 2 * names.length; i++) {
        await page.keyboard.press("Tab");
        reached.add(await page.evaluate(() => document.activeElement.dataset.control));
    }
    assert.deepEqual(names.filter((_, i) => !reached.has(String(i))), [], "controls Tab does not reach");
    assert.equal(await page.evaluate(() => window.zaviPage.live), true);
});

// What axe-core finds against the page: a line a violation.
async function Violations(page) {
    await page.addScriptTag({ path: AXE });
    return page.evaluate(async () => (await window.axe.run(document)).violations.map((v) =>
        `${v.id} (${v.impact}): ${v.nodes.map((node) => node.target.join(" ")).join(", ")}`));
}

test("axe-core finds no accessibility violations", { skip: SMOKE }, async () => {
    assert.deepEqual(await Violations(opened.page), []);
});

test("with out-of-range INI values every message shows, in order, and the status says the game never started",
     { skip: SMOKE }, async () => {
    const { page } = opened;
    const sample = await page.evaluate(() => window.zaviPage.samples[window.zaviPage.program.program]);
    const bad = ["headpitchsense = 9", "headrollsense = 12", "headyawthresh = 40000", "puckrollsense = 8", "int = 300"];
    await page.locator("#ini").fill(sample + "\n" + bad.join("\n") + "\n");
    await page.locator("#ini-restart").click();
    const status = await driver.WaitForText(page, "#status", /ended before the game started/, 20000);
    assert.doesNotMatch(status, /key/);
    // Standard error (the range errors) and standard output (the vector's)
    // as the DOS screen shows them, without the command interpreter's lines.
    const said = (await Said(page)).split("\n");
    const expected = [/^TRACKSIM installed: /, /^KEYPOSE installed: /, /^headpitchsense must be between 0 and 7$/,
                      /^headrollsense must be between 0 and 7$/, /^headyawthresh must be between 0 and 32000$/,
                      /^puckrollsense must be between 0 and 7$/, /^Vector 300 \(0x2c\) is used by the machine; /];
    assert.equal(said.length, expected.length, said.join("\n"));
    expected.forEach((pattern, i) => assert.match(said[i], pattern));
    await page.locator("#ini-sample").click();
    await Restarted(page, () => page.locator("#ini-restart").click());
});

test("HASKZAVI serves the view too", { skip: SMOKE }, async () => {
    const { page } = opened;
    // Chosen from the keyboard: its button, then Enter.
    await Restarted(page, async () => {
        await page.locator('#programs button[data-program="HASKZAVI"]').focus({ timeout: 3000 });
        await page.keyboard.press("Enter");
    });
    assert.ok(await driver.WaitForView(page, (view) => /^GAMESIM live view +profile B /.test(view.title)),
              "the view of profile B");
    await page.keyboard.down("KeyD");
    await page.keyboard.down("Digit2");
    await Settles(page, "HASKZAVI with the puck's roll and button 2");
    await page.keyboard.up("KeyD");
    await page.keyboard.up("Digit2");
    // A key ends the view: the status says so, and what the programs said
    // is the screen once the bridge had ended, without the interpreter's lines.
    await page.locator("#send-enter").click();
    await driver.WaitForText(page, "#status", /^HASKZAVI has ended: a key ended GAMESIM's view\./, 5000);
    const said = await Said(page);
    assert.match(said, /^TRACKSIM installed: .*\nKEYPOSE installed: /);
    assert.doesNotMatch(said, /^([A-Z]:\\>|ended$)/m);
});

test("where the page cannot reach the PC's memory, it types the poses as keys and says so", { skip: SMOKE },
     async () => {
    const keys = await driver.Open(browser, server.url, "?route=keys");
    try {
        const { page } = keys;
        assert.equal(await page.evaluate(() => window.zaviPage.route.kind), "keys");
        await driver.WaitForText(page, "#route", /typed as keys/);
        await HoldUntil(page, "ArrowUp", (words) => words[1] > 1000, "ArrowUp");
        await HoldUntil(page, "KeyE", (words) => words[2] > 1000, "E");
        await page.keyboard.down("KeyA");
        await page.keyboard.down("Digit2");
        const { words } = await Settles(page, "a pose typed as keys", (words) => words[4] < 0 && words[5] === 2);
        assert.ok(words[1] > 0 && words[2] > 0 && words[4] < 0 && words[5] === 2, words.join(" "));
        // Keys KEYPOSE takes never reach the game's keyboard: the view runs on.
        assert.equal(await page.evaluate(() => window.zaviPage.live), true);
        assert.deepEqual(keys.problems, []);
    } finally {
        await keys.context.close();
    }
});

test("a phone: nothing off the screen at 360 to 430 pixels, the DOS screen and the pad in view together",
     { skip: SMOKE }, async () => {
    const phone = await driver.Open(browser, server.url, "",
                                    { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    try {
        const { page, context } = phone;
        for (const width of [360, 390, 430]) {
            await page.setViewportSize({ width, height: 844 });
            const wide = await page.evaluate(() => document.documentElement.scrollWidth);
            assert.ok(wide <= width, `at ${width} pixels the page is ${wide} wide`);
        }
        await page.setViewportSize({ width: 390, height: 844 });
        await page.locator("#pad").scrollIntoViewIfNeeded();
        const InView = async () => {
            const screen = await Box(page, "#screen"), pad = await Box(page, "#pad");
            assert.ok(screen.top >= 0 && screen.bottom <= pad.top && pad.bottom <= 844,
                      `the DOS screen above the pad, both in view: ${JSON.stringify({ screen, pad })}`);
            return pad;
        };
        const pad = await InView();
        // A finger dragged to the right on the pad turns the head right.
        const session = await context.newCDPSession(page);
        const x = (pad.left + pad.right) / 2, y = (pad.top + pad.bottom) / 2;
        const Touch = (type, dx) => session.send("Input.dispatchTouchEvent",
                                                 { type, touchPoints: type === "touchEnd" ? [] : [{ x: x + dx, y }] });
        await Touch("touchStart", 0);
        for (let dx = 10; dx <= 100; dx += 10)
            await Touch("touchMove", dx);
        await Settles(page, "the finger dragged", (words) => words[0] > 0);
        await InView();
        await Touch("touchEnd", 100);
        assert.deepEqual(await Violations(page), [], "in the phone's layout");
        assert.deepEqual(phone.problems, []);
    } finally {
        await phone.context.close();
    }
});

test("a desktop: the loading's progress, the status in view at 1366x768, full screen, the INI text kept",
     { skip: SMOKE }, async () => {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    try {
        // Every text the loading's line shows, as it shows it.
        await context.addInitScript(() => {
            window.loadingSeen = [];
            document.addEventListener("DOMContentLoaded", () => {
                const bytes = document.getElementById("loading-bytes");
                new MutationObserver(() => window.loadingSeen.push(bytes.textContent))
                    .observe(bytes, { childList: true, characterData: true, subtree: true });
            });
        });
        const page = await context.newPage();
        await page.goto(server.url);
        await driver.WaitLive(page);
        const size = ["wdosbox.js", "wdosbox.wasm"].reduce(
            (sum, name) => sum + fs.statSync(path.join(PAGE_DIR, "emulators", name)).size, 0);
        const kb = Math.round(size / 1024).toLocaleString("en");
        const seen = await page.evaluate(() => window.loadingSeen);
        assert.ok(seen.length >= 2 && seen[0] !== seen[seen.length - 1],
                  `the loading's line should count the bytes up to ${kb} KB; it showed: ${seen.join(" / ")}`);
        assert.equal(seen[seen.length - 1], `${kb} of ${kb} KB`);
        assert.equal(await page.locator("#loading").isHidden(), true);

        const status = await Box(page, "#status"), screen = await Box(page, "#screen");
        assert.ok(status.bottom <= 768 && screen.top < 768, `the status line in view: ${JSON.stringify(status)}`);
        assert.match(await page.locator("#status").textContent(), /serves GAMESIM/);

        await page.locator("#fullscreen").focus();
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => document.fullscreenElement === document.getElementById("screen"), null,
                                   { timeout: 3000 });
        await page.evaluate(() => document.exitFullscreen());

        const sample = await Ini(page);
        const edited = sample + "\nheadyawsense = 3\n";
        await page.locator("#ini").fill(edited);
        await page.reload();
        await driver.WaitLive(page);
        assert.equal(await page.locator("#ini").inputValue(), edited);
        assert.equal(await Ini(page), edited, "the bridge runs with the text kept");
        await driver.WaitForText(page, "#ini-kept", /kept in this browser/);
        await page.locator("#ini-sample").click();
        assert.equal(await page.locator("#ini").inputValue(), sample);
        await page.reload();
        await driver.WaitLive(page);
        assert.equal(await page.locator("#ini").inputValue(), sample);
    } finally {
        await context.close();
    }
});
