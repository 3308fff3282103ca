// How a pose gets from the page to TRACKSIM in the emulated PC: into the
// mailbox TRACKSIM publishes (tools/dos/trackmailbox.h), either written
// straight into the PC's memory, or typed as keys that KEYPOSE turns into
// the same writes (tools/dos/keypose_isr.S).

// A pose as the driver reports it: head yaw, pitch and roll, puck pitch
// and roll (driver units, 65536 to a full turn for the head), puck
// buttons (bit 0 is button 1): the six words of a trace line.
export const POSE_WORDS = 6;

// TRACKSIM's header right before its INT 33h entry, and its mailbox.
const DRIVER_VECTOR = 0x33;
const HEADER = { size: 16, signature: "TRACKSIM", version: 8, mailbox: 12, layout: 1 };
const MAILBOX = { size: 26, signature: "ZAVIPOSE", version: 8, sequence: 10, taken: 12, pose: 14, layout: 1 };
// The emulated PC's first megabyte, where everything the mailbox needs lies.
const PC_MEMORY = 0x100000;

// Where the emulator's DOSBox build (wdosbox.wasm of the npm package
// emulators, 8.4.2) keeps, inside its WebAssembly memory, the table that
// maps each 4 KB page of the emulated PC to the host memory behind it (the
// read half of DOSBox's paging TLB): for a page of RAM the entry is the
// start of the PC's memory, and page 0 (the interrupt vectors) is always
// in use. It is found in the build's code: the byte reader that the
// emulator's memory dump calls indexes the table from here. Nothing of
// it is a public interface of the emulator, so what the entry leads to is
// checked against TRACKSIM's header and mailbox before a pose is written;
// another build fails the check, and the page then types its poses.
const PAGE_TABLE = 488208;

// The keys of KEYPOSE, as the emulator names them (its key codes are
// GLFW's): the hex digits, the six fields, the commit.
const KEY_DIGITS = [81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 65, 83, 68, 70, 71, 72];
const KEY_FIELDS = [90, 88, 67, 86, 66, 78];
const KEY_COMMIT = 77;
// The emulated keyboard holds 32 scan codes and takes one every 0.3 ms of
// emulated time: key events go in bursts it can hold, a burst when the
// one before has had the time to drain.
const KEY_BURST = 20;
const KEY_BURST_GAP_MS = 10;
// The whole pose again after this long without a change.
const KEY_REFRESH_MS = 1000;

// Degrees to driver units, as zavilink converts opentrack's angles.
export function DegreesToUnits(degrees) {
    const units = Math.round(degrees * 65536 / 360);
    return Math.max(-32768, Math.min(32767, units));
}

function Text(heap, at, length) {
    return String.fromCharCode(...heap.subarray(at, at + length));
}

// The emulator's Emscripten module, when this emulator lets the page at
// it (the emulators package's own interface has no way into the PC's
// memory); null otherwise.
function EmulatorModule(ci) {
    const module = ci && ci.transport && ci.transport.module;
    return module && module.HEAPU8 instanceof Uint8Array ? module : null;
}

// The mailbox's place in the WebAssembly memory, or 0 when it cannot be
// found (yet: TRACKSIM loads a moment after the emulator starts).
function FindMailbox(module) {
    const heap = module.HEAPU8;
    const view = new DataView(heap.buffer);
    if (PAGE_TABLE + 4 > heap.length)
        return 0;
    const pc = view.getUint32(PAGE_TABLE, true);
    if (pc === 0 || pc + PC_MEMORY > heap.length)
        return 0;
    const offset = view.getUint16(pc + DRIVER_VECTOR * 4, true);
    const segment = view.getUint16(pc + DRIVER_VECTOR * 4 + 2, true);
    const entry = pc + segment * 16 + offset;
    if (offset < HEADER.size || entry >= pc + PC_MEMORY)
        return 0;
    const header = entry - HEADER.size;
    if (Text(heap, header, 8) !== HEADER.signature ||
        view.getUint16(header + HEADER.version, true) !== HEADER.layout)
        return 0;
    const named = view.getUint16(header + HEADER.mailbox, true);
    const mailbox = pc + segment * 16 + named;
    if (named === 0 || Text(heap, mailbox, 8) !== MAILBOX.signature ||
        view.getUint16(mailbox + MAILBOX.version, true) !== MAILBOX.layout)
        return 0;
    return mailbox;
}

// The way in through memory, once the mailbox is found; null when the
// emulator's memory is out of reach or TRACKSIM's mailbox is not there.
export function OpenMemoryRoute(ci) {
    const module = EmulatorModule(ci);
    if (!module)
        return null;
    let mailbox = FindMailbox(module);
    if (!mailbox)
        return null;
    // The mailbox is looked at again before each write: should the PC's
    // memory ever move or TRACKSIM go, nothing is written blindly.
    const Mailbox = () => {
        const heap = module.HEAPU8;
        if (Text(heap, mailbox, 8) !== MAILBOX.signature)
            mailbox = FindMailbox(module);
        return mailbox ? new DataView(module.HEAPU8.buffer, mailbox, MAILBOX.size) : null;
    };
    return {
        kind: "memory",
        // Writes the pose, then one up on the sequence (never 0). Returns
        // false when the mailbox is gone.
        Send(words) {
            const box = Mailbox();
            if (!box)
                return false;
            for (let i = 0; i < POSE_WORDS; i++)
                box.setInt16(MAILBOX.pose + 2 * i, words[i], true);
            box.setUint16(MAILBOX.sequence, box.getUint16(MAILBOX.sequence, true) % 65535 + 1, true);
            return true;
        },
        // The sequence of the pose TRACKSIM served last, or null.
        Taken() {
            const box = Mailbox();
            return box ? box.getUint16(MAILBOX.taken, true) : null;
        },
        // The mailbox's sequence: that of the pose written last, by
        // whichever writer.
        Sequence() {
            const box = Mailbox();
            return box ? box.getUint16(MAILBOX.sequence, true) : null;
        },
        Close() {},
    };
}

// The way in through the keyboard, for KEYPOSE: each field that changed,
// then the commit. Only the newest pose matters, so a pose that comes
// while keys are still going in waits, and is replaced by a newer one.
// Should the emulated keyboard ever drop a key (KEYPOSE then drops that
// field's value), the whole pose goes in again once the keys have been
// still for a while.
export function OpenKeyRoute(ci) {
    let typed = null, pending = null, queue = [], timer = 0, closed = false;
    let lastBurst = -Infinity;
    const Tap = (key) => queue.push([key, true], [key, false]);
    const Type = (pose, all) => {
        let changed = 0;
        for (let field = 0; field < POSE_WORDS; field++) {
            const value = pose[field] & 0xFFFF;
            if (!all && typed && (typed[field] & 0xFFFF) === value)
                continue;
            Tap(KEY_FIELDS[field]);
            for (const shift of [12, 8, 4, 0])
                Tap(KEY_DIGITS[value >> shift & 15]);
            changed++;
        }
        if (changed)
            Tap(KEY_COMMIT);
        typed = pose;
    };
    const Schedule = () => {
        clearTimeout(timer);
        const wait = queue.length || pending ? Math.max(0, lastBurst + KEY_BURST_GAP_MS - performance.now())
            : KEY_REFRESH_MS;
        timer = setTimeout(Pump, wait);
    };
    const Pump = () => {
        if (closed)
            return;
        if (queue.length === 0 && pending) {
            Type(pending, false);
            pending = null;
        } else if (queue.length === 0 && typed && performance.now() - lastBurst >= KEY_REFRESH_MS) {
            Type(typed, true);
        }
        if (queue.length) {
            for (const [key, pressed] of queue.splice(0, KEY_BURST))
                ci.sendKeyEvent(key, pressed);
            lastBurst = performance.now();
        }
        Schedule();
    };
    return {
        kind: "keys",
        Send(words) {
            pending = words.slice();
            if (!queue.length)
                Schedule();
            return true;
        },
        Taken() {
            return null;
        },
        Sequence() {
            return null;
        },
        Close() {
            closed = true;
            clearTimeout(timer);
        },
    };
}
