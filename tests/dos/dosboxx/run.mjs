// Runs one scripted DOS session on DOSBox-X (the WebAssembly build of the
// npm package `emulators`), headless, inside this Node process.
//
// Standard input: a JSON object {config, files, sentinel, timeout}: the
// DOSBox-X configuration (its [autoexec] starts the batch), the files of
// drive C: as {path: base64} (RUN.BAT among them), the name of the file the
// batch writes last, and the seconds the run may take. The emulator does
// not end when its shell exits, so the run is over once the sentinel is in
// C: with its expected text (its own name, CR LF). Standard output: every
// other file of C: after the run, as {path: base64}.
//
// Exit status: 0 done, 2 the batch did not finish in time, 3 the emulator
// itself failed (its message on standard error), 1 anything else.
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const require = createRequire(import.meta.url);

// Standard output carries the result alone: the emulator's own log lines go
// to standard error.
console.log = console.info = console.warn = console.debug =
    (...parts) => process.stderr.write(parts.join(" ") + "\n");

function Fail(code, message) {
    process.stderr.write("dosboxx: " + message + "\n");
    process.exit(code);
}

// Errors raised inside the emulator (a WebAssembly trap, say) arrive here
// rather than at an await; they end the run with status 3.
process.on("uncaughtException", (e) => Fail(3, "emulator failed: " + (e && e.stack || e)));
process.on("unhandledRejection", (e) => Fail(3, "emulator failed: " + (e && e.stack || e)));

// Relative paths ("/" separated) of the files in an fsTree node, without
// the bundle's own configuration folder.
function ListTreeFiles(node, prefix, into) {
    for (const child of node.nodes || []) {
        const name = prefix + child.name;
        if (child.nodes === null) {
            into.push(name);
        } else if (name !== ".jsdos") {
            ListTreeFiles(child, name + "/", into);
        }
    }
    return into;
}

const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function Main() {
    const dist = path.dirname(require.resolve("emulators"));
    require("emulators");
    const emulators = globalThis.emulators;
    emulators.pathPrefix = dist + "/";

    const job = JSON.parse(fs.readFileSync(0, "utf8"));
    const sentinel = job.sentinel;
    const timeout = Number(job.timeout);
    const entries = Object.entries(job.files).map(
        ([name, data]) => ({ path: name, contents: new Uint8Array(Buffer.from(data, "base64")) }));
    const ci = await emulators.dosboxXNode([{ dosboxConf: job.config, jsdosConf: { version: "8" } },
                                             ...entries]);
    let screen = "";
    ci.events().onStdout((text) => { screen = (screen + text).slice(-600); });
    const deadline = Date.now() + timeout * 1000;
    const expected = sentinel + "\r\n";
    let done = false;
    while (!done) {
        if (Date.now() > deadline) {
            Fail(2, "the batch did not finish in " + timeout + " s; the console ended with:\n" +
                    screen.replace(/\x1b\[[0-9;]*m/g, ""));
        }
        await Sleep(40);
        const files = ListTreeFiles(await ci.fsTree(), "", []);
        // Only a file known to exist is read: a read of a missing file
        // leaves the emulator's file request pending.
        if (files.includes(sentinel)) {
            const text = Buffer.from(await ci.fsReadFile(sentinel)).toString("latin1");
            done = text === expected;
        }
    }
    const out = {};
    for (const name of ListTreeFiles(await ci.fsTree(), "", [])) {
        if (name !== sentinel) {
            out[name] = Buffer.from(await ci.fsReadFile(name)).toString("base64");
        }
    }
    process.stdout.write(JSON.stringify(out), () => process.exit(0));
}

Main().catch((e) => Fail(1, String(e && e.stack || e)));
