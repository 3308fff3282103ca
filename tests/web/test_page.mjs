// The browser page in headless Chromium: it loads, reaches TRACKSIM's
// mailbox through the emulated PC's memory (and fails here when the
// emulator's internals change under it), and the axes and buttons the game
// stand-in shows on the DOS screen follow the mouse, the keyboard, a
// gamepad and a phone's orientation, as the replay tool computes them for
// the pose the page sent; the INI editor restarts the bridge with its
// text and shows its messages; the key route works where memory is out of
// reach.
//
// usage: node test_page.mjs   (ZAVI_WEB_DIR: the built page, default
// build/web; ZAVI_TUNE: the replay tool; ZAVI_CHROMIUM: the browser)
// With --smoke only the first test runs (the release zip's test).
import assert from "node:assert/strict";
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

async function Profile(page) {
    return page.evaluate(() => window.zaviPage.program.profile);
}

async function Ini(page) {
    return page.evaluate(() => window.zaviPage.ini[window.zaviPage.program.program]);
}

function Same(view, row) {
    return view.axes.every((value, i) => value === row.axes[i]) && view.buttonstate === row.buttonstate;
}

// The view settles on what the game gets for the pose the page sent last,
// held: the replay tool's second request of two on that reading. wanted
// (the words sent) tells the pose the input leads to, for inputs the
// page takes in on its next frame (a gamepad) or from an event (a phone).
async function Settles(page, what, wanted = () => true) {
    let words;
    for (const until = Date.now() + 3000; ; await Sleep(20)) {
        words = await driver.SentWords(page);
        if (words && wanted(words))
            break;
        assert.ok(Date.now() < until, `${what}: the page should have sent the pose, it sent ${words}`);
    }
    const held = driver.Replay(await Profile(page), await Ini(page), [words, words])[1];
    const view = await driver.WaitForView(page, (v) => Same(v, held));
    assert.ok(view, `${what}: for the pose ${words.join(" ")} the game should get ${JSON.stringify(held)}, ` +
              `the view shows ${JSON.stringify(await driver.View(page))}`);
    return { words, held };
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
    assert.match(await page.locator("#messages").textContent(), /^TRACKSIM installed: .*\nKEYPOSE installed: /m);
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
    const signs = await SignsWhile(page, 0, async () => {
        await page.keyboard.down("ArrowLeft");
        await Sleep(500);
        await page.keyboard.up("ArrowLeft");
    });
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
    // comes first, so the test's sees each event after it).
    await page.evaluate(() => {
        window.orientations = 0;
        window.addEventListener("deviceorientation", () => window.orientations++);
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
    assert.match(await page.locator("#messages").textContent(), /^Unknown command: bogus$/m);
    const centre = await PadCentre(page);
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.wheel(0, 100);
    const { words, held } = await Settles(page, "a small roll past the new dead band");
    assert.notEqual(held.axes[2], 0, "the pose " + words.join(" "));
});

test("HASKZAVI serves the view too", { skip: SMOKE }, async () => {
    const { page } = opened;
    await Restarted(page, () => page.locator('input[value="HASKZAVI"]').check());
    assert.ok(await driver.WaitForView(page, (view) => /^GAMESIM live view +profile B /.test(view.title)),
              "the view of profile B");
    await page.keyboard.down("KeyD");
    await page.keyboard.down("Digit2");
    await Settles(page, "HASKZAVI with the puck's roll and button 2");
    await page.keyboard.up("KeyD");
    await page.keyboard.up("Digit2");
});

test("where the page cannot reach the PC's memory, it types the poses as keys and says so", { skip: SMOKE },
     async () => {
    const keys = await driver.Open(browser, server.url, "?route=keys");
    try {
        const { page } = keys;
        assert.equal(await page.evaluate(() => window.zaviPage.route.kind), "keys");
        await driver.WaitForText(page, "#route", /typed as keys/);
        await page.keyboard.down("ArrowUp");
        await Sleep(300);
        await page.keyboard.up("ArrowUp");
        await page.keyboard.down("KeyE");
        await Sleep(150);
        await page.keyboard.up("KeyE");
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
