// The page: the bridge (ZAVIFENN, HASKZAVI, ... as the build made them) in
// DOSBox, the WebAssembly build of the npm package emulators, run on the
// page's own thread; TRACKSIM stands in for the tracker's driver and
// GAMESIM /SHOW for the game, and the visitor's inputs are the tracker.
import { DegreesToUnits, OpenKeyRoute, OpenMemoryRoute } from "./poses.js";
import { MakeSteering } from "./steer.js";

const $ = (id) => document.getElementById(id);

// The emulator's key codes (GLFW's).
const KEY_ENTER = 257;
const KEY_ESCAPE = 256;

// The emulated PC: DOSBox's defaults but for what the page has no use
// for (sound, serial ports: no sockets in this build) and what would get
// in its way (the mouse locked to the canvas, a keyboard layout other
// than the one KEYPOSE's scan codes assume); C: is the page's folder of
// files, and the batch starts at once.
const CONFIG = `[sdl]
autolock=false
[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=disabled
serial2=disabled
[dos]
keyboardlayout=none
[autoexec]
mount c .
c:
RUN.BAT
`;

// GAMESIM's view, a request every timer tick (18.2 a second), so that a
// change of yaw or pitch, which the bridge hands on as the change since
// the request before, stays on the screen long enough to be seen;
// GAME.OLD, the screen the view took over, holds the bridge's messages.
const VIEW = "GAMESIM.COM /SHOW /SCREEN";
const MESSAGES_FILE = "GAME.OLD";
// Once the bridge has ended, GAMESIM /SCREEN writes the screen as it is
// (what the programs printed on both output streams, in order, without
// the command interpreter's lines), and the batch's last line says so.
const LAST_SCREEN = "LAST";
const LAST_FILE = LAST_SCREEN + ".OLD";
const ENDED_FILE = "ENDED.TXT";
// The emulator's own files, fetched first with their progress shown.
const EMULATOR_FILES = ["emulators/wdosbox.js", "emulators/wdosbox.wasm"];
// Where the edited INI text of each program is kept in this browser.
const KEPT_PREFIX = "zavi-ini-";
const SCREEN = { rows: 25, columns: 80 };
const FILES_POLL_MS = 50;
// After this long without the view, the bridge is taken to wait for a key.
const PROMPT_HINT_MS = 2500;
const EXIT_WAIT_MS = 2000;

const params = new URLSearchParams(location.search);

const page = {
    programs: [],        // the profiles' table: {profile, program, game, ini}
    program: null,
    ini: {},             // the INI text of each program, as edited
    samples: {},         // the sample INI file of each program
    binaries: {},        // the DOS files, fetched once
    ci: null,
    run: 0,              // counts the starts: an older start gives way
    route: null,
    routeReason: "",
    live: false,
    started: 0,
    viewStarted: false,  // GAMESIM's view came up in this start
    steering: MakeSteering(),
    sent: null,          // the words of the pose sent last
    taken: null,
    takenTimes: [],      // when TRACKSIM took a new pose, for the rate
    sentTimes: [],
};
// The page's test and its figures read the page's state from here.
window.zaviPage = page;

function Status(text) {
    $("status").textContent = text;
}

// DOS text: CR LF line ends, one byte a character (others become "?").
function DosText(text) {
    const lines = text.replace(/\r\n?/g, "\n").replace(/\n$/, "").split("\n");
    const joined = lines.join("\r\n") + "\r\n";
    return Uint8Array.from(joined, (c) => (c.charCodeAt(0) < 256 ? c.charCodeAt(0) : 63));
}

function Bytes(text) {
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
}

async function Fetch(path, as) {
    const response = await fetch(path, { cache: "no-cache" });
    if (!response.ok)
        throw new Error(path + ": " + response.status + " " + response.statusText);
    return as === "text" ? response.text() : new Uint8Array(await response.arrayBuffer());
}

function Batch(program) {
    return ["@ECHO OFF", "CLS", "TRACKSIM", "KEYPOSE",
            `${program.program} -launch ${VIEW} /PROFILE:${program.profile}`,
            `GAMESIM.COM /SCREEN /OUT:${LAST_SCREEN}`, `ECHO ended>${ENDED_FILE}`].join("\r\n") + "\r\n";
}

// The text rows of a screen dump (character, attribute, ...), trailing
// blanks and empty rows at the end left out.
function ScreenRows(dump) {
    const rows = [];
    for (let row = 0; row < SCREEN.rows; row++) {
        let line = "";
        for (let column = 0; column < SCREEN.columns; column++) {
            const c = dump[(row * SCREEN.columns + column) * 2];
            line += c >= 32 && c < 127 ? String.fromCharCode(c) : " ";
        }
        rows.push(line.trimEnd());
    }
    while (rows.length && rows[rows.length - 1] === "")
        rows.pop();
    return rows;
}

function ShowMessages(text, note) {
    $("messages").textContent = text || "(none)";
    $("messages-note").textContent = note;
}

// Draws the emulator's frames on the page's canvas.
function ShowFrames(ci) {
    const canvas = $("screen");
    const context = canvas.getContext("2d");
    let image = null;
    ci.events().onFrame((rgb, rgba) => {
        const width = ci.width(), height = ci.height();
        if (!width || !height || (!rgb && !rgba))
            return;
        if (!image || image.width !== width || image.height !== height) {
            canvas.width = width;
            canvas.height = height;
            image = context.createImageData(width, height);
        }
        const out = image.data, from = rgb || rgba, step = rgb ? 3 : 4;
        for (let i = 0, j = 0; i < out.length; i += 4, j += step) {
            out[i] = from[j];
            out[i + 1] = from[j + 1];
            out[i + 2] = from[j + 2];
            out[i + 3] = 255;
        }
        context.putImageData(image, 0, 0);
    });
}

async function FileNames(ci) {
    const tree = await ci.fsTree();
    return (tree.nodes || []).filter((node) => node.nodes === null).map((node) => node.name.toUpperCase());
}

const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The pose as the driver reports it.
function PoseWords(pose) {
    return [DegreesToUnits(pose.yaw), DegreesToUnits(pose.pitch), DegreesToUnits(pose.roll),
            Math.round(pose.puckPitch), Math.round(pose.puckRoll), pose.buttons];
}

function ShowPose(pose, words) {
    const puckButtons = [0, 1, 2].map((bit) => (pose.buttons >> bit & 1 ? String(bit + 1) : "-")).join("");
    $("pose").textContent =
        `head yaw ${pose.yaw.toFixed(1)}°  pitch ${pose.pitch.toFixed(1)}°  roll ${pose.roll.toFixed(1)}°` +
        `   puck ${words[3]} ${words[4]}  buttons ${puckButtons}`;
    $("units").textContent = "as TRACKSIM reports it: " + words.join(" ");
    $("units").dataset.words = words.join(" ");
}

// Sends the pose when it has changed, once the view is live.
function SendPose() {
    const pose = page.steering.Pose();
    const words = PoseWords(pose);
    ShowPose(pose, words);
    if (!page.route || !page.live)
        return;
    if (page.sent && page.sent.every((word, i) => word === words[i]))
        return;
    if (!page.route.Send(words)) {
        UseKeys(page.ci, "TRACKSIM's mailbox is no longer where it was");
        page.route.Send(words);
    }
    page.sent = words;
    page.sentTimes.push(performance.now());
}

function UseKeys(ci, reason) {
    if (page.route)
        page.route.Close();
    page.route = OpenKeyRoute(ci);
    page.routeReason = reason;
    page.sent = null;
}

// Once the view runs, TRACKSIM is resident (the batch loads it first):
// its mailbox is written straight into memory where the page finds it.
function ChooseRoute(ci) {
    if (params.get("route") === "keys") {
        UseKeys(ci, "asked for in the page's address (route=keys)");
        return;
    }
    page.route = OpenMemoryRoute(ci);
    page.routeReason = "";
    if (!page.route)
        UseKeys(ci, "the page cannot reach the emulated PC's memory in this build of the emulator");
}

// The route's line: written as soon as the view is live, then refreshed a
// few times a second with the rate (and emptied while there is no view).
function ShowRoute() {
    $("route").textContent = page.live ? RouteText() : "";
}

function RouteText() {
    const now = performance.now();
    const Rate = (times) => {
        while (times.length && times[0] < now - 1000)
            times.shift();
        return times.length;
    };
    if (!page.route)
        return "";
    if (page.route.kind === "memory")
        return `Poses go straight into TRACKSIM's mailbox in the emulated PC's memory: ` +
            `${Rate(page.takenTimes)} a second reach it.`;
    return `Poses are typed as keys, which KEYPOSE turns into poses for TRACKSIM ` +
        `(${page.routeReason}): ${Rate(page.sentTimes)} sent a second.`;
}

// Starts (or starts again) the bridge with the INI text of the editor.
async function Start() {
    const run = ++page.run;
    const program = page.program;
    page.live = false;
    page.viewStarted = false;
    ShowRoute();
    page.sent = null;
    if (page.route)
        page.route.Close();
    page.route = null;
    const old = page.ci;
    page.ci = null;
    // An emulator that does not say it has stopped is left after a while.
    if (old)
        await Promise.race([old.exit().catch(() => {}), Sleep(EXIT_WAIT_MS)]);
    if (run !== page.run)
        return;
    Status(`Starting ${program.program} in DOSBox...`);
    ShowMessages("", "");
    const names = [program.program + ".COM", "TRACKSIM.COM", "KEYPOSE.COM", "GAMESIM.COM"];
    const files = [];
    for (const name of names) {
        page.binaries[name] ??= await Fetch("dos/" + name);
        files.push({ path: name, contents: page.binaries[name] });
    }
    files.push({ path: program.ini.toUpperCase(), contents: DosText(page.ini[program.program]) });
    files.push({ path: "RUN.BAT", contents: Bytes(Batch(program)) });

    let ci;
    try {
        ci = await window.emulators.dosboxDirect([{ dosboxConf: CONFIG, jsdosConf: { version: "8" } }, ...files]);
    } catch (error) {
        Status("The emulator could not start: " + (error && error.message || error));
        return;
    }
    if (run !== page.run) {
        ci.exit().catch(() => {});
        return;
    }
    page.ci = ci;
    page.started = performance.now();
    ShowFrames(ci);
    // The bridge asks the player to face forward and press a key: the pose
    // starts at the front, and the key is typed ahead.
    ci.sendKeyEvent(KEY_ENTER, true);
    ci.sendKeyEvent(KEY_ENTER, false);
    Status(`${program.program} is starting...`);

    // The view has started once GAMESIM has written the screen it took
    // over; the batch's last line says the bridge has ended.
    let present = [];
    const waitingSince = performance.now();
    while (run === page.run) {
        present = await FileNames(ci).catch(() => []);
        if (present.includes(MESSAGES_FILE) || present.includes(ENDED_FILE))
            break;
        // A "pause" line of the INI file, say, waits for a key.
        if (performance.now() - waitingSince > PROMPT_HINT_MS)
            Status(`${program.program} waits: the DOS screen says for what (Send Enter or Escape to DOS).`);
        await Sleep(FILES_POLL_MS);
    }
    if (run !== page.run)
        return;
    if (present.includes(MESSAGES_FILE)) {
        const dump = await ci.fsReadFile(MESSAGES_FILE);
        ShowMessages(ScreenRows(dump).join("\n"),
                     "The DOS screen as the game's stand-in found it: what the programs printed.");
        if (run !== page.run)
            return;
        ChooseRoute(ci);
        page.live = true;
        page.viewStarted = true;
        ShowRoute();
        SendPose();
        Status(`${program.program} serves GAMESIM, the game's stand-in: steer it.`);
    }
    while (run === page.run && !present.includes(ENDED_FILE)) {
        await Sleep(500);
        present = await FileNames(ci).catch(() => present);
    }
    if (run !== page.run)
        return;
    page.live = false;
    ShowRoute();
    const last = await ci.fsReadFile(LAST_FILE).catch(() => null);
    if (run !== page.run)
        return;
    if (last)
        ShowMessages(ScreenRows(last).join("\n"), "The DOS screen once the bridge had ended: what the programs printed.");
    else if (!page.viewStarted)
        ShowMessages("", "The DOS screen could not be read back: it shows what the programs printed.");
    Status(page.viewStarted ?
        `${program.program} has ended: a key ended GAMESIM's view. Restart to go again.` :
        `${program.program} ended before the game started; what it said is under "What the programs said". ` +
        `Restart to go again.`);
}

function ChooseProgram(name) {
    page.program = page.programs.find((p) => p.program === name);
    for (const button of $("programs").querySelectorAll("button"))
        button.setAttribute("aria-pressed", String(button.dataset.program === name));
    ShowIni();
    $("ini-name").textContent = page.program.ini.toUpperCase();
    for (const element of document.querySelectorAll(".program-name"))
        element.textContent = page.program.program;
}

// The editor's text for the program; edits are kept in this browser
// until the sample is asked for again.
function ShowIni() {
    const name = page.program.program;
    $("ini").value = page.ini[name];
    $("ini-kept").textContent = page.ini[name] === page.samples[name] ? "This is the sample INI file." :
        "Your edits are kept in this browser across a reload; \"Back to the sample\" starts again from the sample.";
}

function KeepIni(name, text) {
    page.ini[name] = text;
    try {
        if (text === page.samples[name])
            localStorage.removeItem(KEPT_PREFIX + name);
        else
            localStorage.setItem(KEPT_PREFIX + name, text);
    } catch {
        // A browser that keeps nothing (private windows, say) still edits.
    }
}

function KeptIni(name) {
    try {
        return localStorage.getItem(KEPT_PREFIX + name);
    } catch {
        return null;
    }
}

// Fetches the emulator's files once, showing how much has come, so that
// the emulator then takes them from the browser's cache.
async function LoadEmulator() {
    const bar = $("loading-bar"), bytes = $("loading-bytes");
    const responses = await Promise.all(EMULATOR_FILES.map(async (path) => {
        const response = await fetch(path);
        if (!response.ok)
            throw new Error(path + ": " + response.status + " " + response.statusText);
        return response;
    }));
    const total = responses.reduce((sum, r) => sum + Number(r.headers.get("Content-Length") || 0), 0);
    let loaded = 0;
    const Show = () => {
        // A host that compresses the files gives their compressed length.
        if (total) {
            bar.max = Math.max(total, loaded);
            bar.value = loaded;
        }
        bytes.textContent = `${Math.round(loaded / 1024).toLocaleString("en")} of ` +
            (total ? `${Math.round(Math.max(total, loaded) / 1024).toLocaleString("en")} KB` : "? KB");
    };
    Show();
    await Promise.all(responses.map(async (response) => {
        const reader = response.body.getReader();
        for (;;) {
            const { done, value } = await reader.read();
            if (done)
                break;
            loaded += value.length;
            Show();
        }
    }));
    $("loading").hidden = true;
}

function TypeToDos(key) {
    if (!page.ci)
        return;
    page.ci.sendKeyEvent(key, true);
    page.ci.sendKeyEvent(key, false);
}

function Frame(now) {
    const seconds = Math.min(0.1, (now - (Frame.last || now)) / 1000);
    Frame.last = now;
    if (page.steering.Tick(seconds))
        SendPose();
    if (page.route && page.live) {
        const taken = page.route.Taken();
        if (taken !== null && taken !== page.taken) {
            page.taken = taken;
            page.takenTimes.push(now);
        }
    }
    if (!Frame.shown || now - Frame.shown > 250) {
        Frame.shown = now;
        ShowRoute();
        const pad = page.steering.gamepad();
        $("gamepad").textContent = pad ? "Gamepad: " + pad : "No gamepad yet (press a button on it).";
    }
    requestAnimationFrame(Frame);
}

async function Load() {
    window.emulators.pathPrefix = "emulators/";
    const about = JSON.parse(await Fetch("page.json", "text"));
    page.programs = about.programs;
    $("version").textContent = about.version;
    for (const program of page.programs) {
        // Line ends as the editor has them, so that the sample's text and
        // the editor's compare equal.
        page.samples[program.program] = (await Fetch("dos/" + program.ini, "text")).replace(/\r\n?/g, "\n");
        page.ini[program.program] = KeptIni(program.program) ?? page.samples[program.program];
    }
    // A program is chosen by pressing its button (a click, Space or
    // Enter): the arrow keys steer, whatever has the focus.
    const choice = $("programs");
    for (const program of page.programs) {
        const button = document.createElement("button");
        button.dataset.program = program.program;
        button.textContent = `${program.program} (serves ${program.game})`;
        button.addEventListener("click", () => {
            if (page.program === program)
                return;
            ChooseProgram(program.program);
            Start();
        });
        choice.append(button);
    }
    const first = page.programs.find((p) => p.program === params.get("program")) || page.programs[0];
    ChooseProgram(first.program);

    $("ini").addEventListener("input", () => {
        KeepIni(page.program.program, $("ini").value);
        ShowIni();
    });
    $("restart").addEventListener("click", () => Start());
    $("ini-restart").addEventListener("click", () => Start());
    $("ini-sample").addEventListener("click", () => {
        KeepIni(page.program.program, page.samples[page.program.program]);
        ShowIni();
    });
    $("fullscreen").addEventListener("click", () => {
        const screen = $("screen");
        if (!screen.requestFullscreen)
            Status("This browser cannot show the DOS screen in full screen.");
        else
            screen.requestFullscreen().catch((error) => Status("Full screen was refused: " + error.message));
    });
    $("send-enter").addEventListener("click", () => TypeToDos(KEY_ENTER));
    $("send-escape").addEventListener("click", () => TypeToDos(KEY_ESCAPE));
    $("centre").addEventListener("click", () => page.steering.Centre());
    // A puck button is held while the pointer, Space or Enter holds it down.
    for (const button of document.querySelectorAll("[data-puck-button]")) {
        const bit = Number(button.dataset.puckButton);
        const Press = (down) => page.steering.PressButton(bit, down);
        button.addEventListener("pointerdown", () => Press(true));
        for (const up of ["pointerup", "pointerleave", "pointercancel", "blur"])
            button.addEventListener(up, () => Press(false));
        button.addEventListener("keydown", (event) => {
            if (event.key === " " || event.key === "Enter") {
                event.preventDefault();
                if (!event.repeat)
                    Press(true);
            }
        });
        button.addEventListener("keyup", (event) => {
            if (event.key === " " || event.key === "Enter") {
                event.preventDefault();
                Press(false);
            }
        });
    }
    $("phone").addEventListener("click", async () => {
        const why = await page.steering.StartPhone();
        $("phone-status").textContent = why ? "Not available: " + why + "." :
            "On: turn the device for yaw, tilt it forward and back for pitch, to the side for roll " +
            "(from where it was when you turned it on; Centre starts again from where it is).";
    });
    page.steering.AttachPad($("pad"));
    page.steering.AttachKeys(window);
    page.steering.OnChange(SendPose);
    requestAnimationFrame(Frame);
    Status("Loading the emulator...");
    await LoadEmulator();
    Start();
}

Load().catch((error) => Status("The page could not load: " + (error && error.message || error)));
