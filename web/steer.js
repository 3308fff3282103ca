// The visitor's inputs as the tracker's pose: the head (yaw, pitch, roll in
// degrees, as opentrack gives them: yaw right and pitch up positive) and
// the puck (pitch and roll in driver units, down and right positive, and
// its three buttons). The head stays where the mouse and the keys leave it;
// the gamepad's sticks and the phone add to it. The puck springs back to
// the centre when let go, as a stick does.

const HEAD_LIMITS = { yaw: 180, pitch: 90, roll: 90 };
const PUCK_FULL = 16384;            // a stick's full deflection, as zavilink's default
const PUCK_LIMIT = 32767;
const DRAG_DEGREES_PER_PIXEL = 0.3;
const DRAG_PUCK_PER_PIXEL = 128;
const WHEEL_DEGREES = 3;            // per notch of the wheel
const KEY_DEGREES_PER_SECOND = { yaw: 90, pitch: 60, roll: 60 };
const PAD_RANGE = { yaw: 60, pitch: 40, roll: 20 };
const PAD_DEAD_ZONE = 0.12;
const PAD_BUTTONS = [0, 1, 2];      // A, B and X are puck buttons 1, 2 and 3
const PAD_ROLL_BUTTONS = [4, 5];    // the shoulder buttons: roll left, right

// The keys, by KeyboardEvent.code: what each one moves and which way.
const HEAD_KEYS = {
    ArrowLeft: ["yaw", -1], ArrowRight: ["yaw", 1], ArrowUp: ["pitch", 1], ArrowDown: ["pitch", -1],
    KeyQ: ["roll", -1], KeyE: ["roll", 1],
};
const PUCK_KEYS = { KeyW: ["puckPitch", -1], KeyS: ["puckPitch", 1], KeyA: ["puckRoll", -1], KeyD: ["puckRoll", 1] };
const BUTTON_KEYS = { Digit1: 0, Digit2: 1, Digit3: 2 };
const CENTRE_KEY = "KeyC";

function Clamp(value, limit) {
    return Math.max(-limit, Math.min(limit, value));
}

// An angle brought into -180..180.
function Wrap(degrees) {
    return ((degrees + 180) % 360 + 360) % 360 - 180;
}

function Stick(value) {
    return Math.abs(value) < PAD_DEAD_ZONE ? 0 : value;
}

export function MakeSteering() {
    const head = { yaw: 0, pitch: 0, roll: 0 };
    const held = new Set();
    const drag = { puckPitch: 0, puckRoll: 0 };
    const pad = { yaw: 0, pitch: 0, roll: 0, puckPitch: 0, puckRoll: 0, buttons: 0, name: "" };
    const phone = { on: false, zero: null, last: null, yaw: 0, pitch: 0, roll: 0 };
    let pageButtons = 0;
    let changed = true;
    let listener = () => {};
    const Changed = () => {
        changed = true;
        listener();
    };

    const steering = {
        // What the page last did to the pose, for the status line.
        lastInput: "",
        // fn is called whenever the pose may have changed.
        OnChange(fn) {
            listener = fn;
        },
        gamepad: () => pad.name,
        phone: () => phone.on,

        Pose() {
            const puck = { puckPitch: drag.puckPitch + pad.puckPitch, puckRoll: drag.puckRoll + pad.puckRoll };
            for (const [code, [axis, sign]] of Object.entries(PUCK_KEYS))
                if (held.has(code))
                    puck[axis] += sign * PUCK_FULL;
            let keyButtons = 0;
            for (const [code, bit] of Object.entries(BUTTON_KEYS))
                if (held.has(code))
                    keyButtons |= 1 << bit;
            return {
                yaw: Clamp(Wrap(head.yaw + pad.yaw + phone.yaw), 180),
                pitch: Clamp(head.pitch + pad.pitch + phone.pitch, 90),
                roll: Clamp(head.roll + pad.roll + phone.roll, 90),
                puckPitch: Clamp(puck.puckPitch, PUCK_LIMIT),
                puckRoll: Clamp(puck.puckRoll, PUCK_LIMIT),
                buttons: pageButtons | keyButtons | pad.buttons,
            };
        },

        // The head back to the front, and the phone's zero where it is now.
        Centre() {
            head.yaw = head.pitch = head.roll = 0;
            phone.zero = phone.last;
            phone.yaw = phone.pitch = phone.roll = 0;
            Changed();
        },

        MoveHead(axis, degrees, how) {
            head[axis] = axis === "yaw" ? Wrap(head[axis] + degrees) : Clamp(head[axis] + degrees, HEAD_LIMITS[axis]);
            steering.lastInput = how;
            Changed();
        },

        PressButton(bit, down) {
            pageButtons = down ? pageButtons | 1 << bit : pageButtons & ~(1 << bit);
            steering.lastInput = "puck button";
            Changed();
        },

        // Mouse (or touch): drag turns the head, the wheel rolls it; the
        // right button, or Shift, drags the puck instead.
        AttachPad(element) {
            let from = null;
            element.addEventListener("contextmenu", (event) => event.preventDefault());
            element.addEventListener("pointerdown", (event) => {
                from = { x: event.clientX, y: event.clientY, puck: event.button === 2 || event.shiftKey };
                element.setPointerCapture(event.pointerId);
                event.preventDefault();
            });
            element.addEventListener("pointermove", (event) => {
                if (!from)
                    return;
                const dx = event.clientX - from.x, dy = event.clientY - from.y;
                if (from.puck) {
                    drag.puckRoll = Clamp(dx * DRAG_PUCK_PER_PIXEL, PUCK_LIMIT);
                    drag.puckPitch = Clamp(dy * DRAG_PUCK_PER_PIXEL, PUCK_LIMIT);
                    steering.lastInput = "mouse (puck)";
                    Changed();
                } else {
                    from.x = event.clientX;
                    from.y = event.clientY;
                    steering.MoveHead("yaw", dx * DRAG_DEGREES_PER_PIXEL, "mouse");
                    steering.MoveHead("pitch", -dy * DRAG_DEGREES_PER_PIXEL, "mouse");
                }
            });
            const Release = () => {
                if (from && from.puck) {
                    drag.puckPitch = drag.puckRoll = 0;
                    Changed();
                }
                from = null;
            };
            element.addEventListener("pointerup", Release);
            element.addEventListener("pointercancel", Release);
            element.addEventListener("dblclick", () => steering.Centre());
            element.addEventListener("wheel", (event) => {
                event.preventDefault();
                steering.MoveHead("roll", Math.sign(event.deltaY) * WHEEL_DEGREES, "mouse wheel");
            }, { passive: false });
        },

        // The keyboard, wherever the focus is but in a field that takes
        // text (the INI editor): on a button too, so that the arrows steer.
        AttachKeys(target) {
            const Ours = (event) => {
                const at = event.target;
                if ((at && at.closest && at.closest("textarea, input, select, [contenteditable]")) ||
                    event.ctrlKey || event.metaKey || event.altKey)
                    return false;
                return event.code in HEAD_KEYS || event.code in PUCK_KEYS || event.code in BUTTON_KEYS ||
                    event.code === CENTRE_KEY;
            };
            target.addEventListener("keydown", (event) => {
                if (!Ours(event))
                    return;
                event.preventDefault();
                if (event.code === CENTRE_KEY)
                    steering.Centre();
                else
                    held.add(event.code);
                steering.lastInput = "keyboard";
                Changed();
            });
            target.addEventListener("keyup", (event) => {
                if (held.delete(event.code))
                    Changed();
            });
            // Keys held when the page loses the focus are let go.
            window.addEventListener("blur", () => {
                const had = held.size;
                held.clear();
                if (had)
                    Changed();
            });
        },

        // The phone's (or tablet's) orientation, from the moment it is
        // turned on: turning it is yaw, tilting it forward and back pitch,
        // tilting it to the side roll. Returns a promise of "" once on, or
        // of the reason it cannot be.
        async StartPhone() {
            if (!window.isSecureContext)
                return "the browser gives a page the orientation only when it comes from an https:// address or from localhost";
            if (typeof DeviceOrientationEvent === "undefined")
                return "this browser does not report the orientation";
            if (typeof DeviceOrientationEvent.requestPermission === "function") {
                const answer = await DeviceOrientationEvent.requestPermission().catch(() => "denied");
                if (answer !== "granted")
                    return "the orientation was not allowed";
            }
            window.addEventListener("deviceorientation", (event) => {
                if (event.alpha === null || event.beta === null || event.gamma === null)
                    return;
                phone.last = { alpha: event.alpha, beta: event.beta, gamma: event.gamma };
                if (!phone.zero)
                    phone.zero = phone.last;
                phone.yaw = -Wrap(event.alpha - phone.zero.alpha);
                phone.pitch = Clamp(Wrap(event.beta - phone.zero.beta), 90);
                phone.roll = Clamp(Wrap(event.gamma - phone.zero.gamma), 90);
                steering.lastInput = "orientation";
                Changed();
            });
            phone.on = true;
            return "";
        },

        // Once a frame: the held keys move the head, the gamepad is read.
        // Returns true when the pose has changed since the last call.
        Tick(seconds) {
            for (const [code, [axis, sign]] of Object.entries(HEAD_KEYS))
                if (held.has(code))
                    steering.MoveHead(axis, sign * KEY_DEGREES_PER_SECOND[axis] * seconds, "keyboard");
            ReadGamepad();
            const was = changed;
            changed = false;
            return was;
        },
    };

    // The first gamepad of the browser's Gamepad API with the standard
    // layout: the right stick turns the head (and springs back), the
    // shoulder buttons roll it, the left stick is the puck.
    function ReadGamepad() {
        const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
        const found = pads.find((p) => p && p.connected && p.mapping === "standard" && p.axes.length >= 4);
        const next = { yaw: 0, pitch: 0, roll: 0, puckPitch: 0, puckRoll: 0, buttons: 0, name: "" };
        if (found) {
            const pressed = (i) => found.buttons[i] && found.buttons[i].pressed;
            next.name = found.id;
            next.puckRoll = Math.round(Stick(found.axes[0]) * PUCK_FULL);
            next.puckPitch = Math.round(Stick(found.axes[1]) * PUCK_FULL);
            next.yaw = Stick(found.axes[2]) * PAD_RANGE.yaw;
            next.pitch = -Stick(found.axes[3]) * PAD_RANGE.pitch;
            next.roll = ((pressed(PAD_ROLL_BUTTONS[1]) ? 1 : 0) - (pressed(PAD_ROLL_BUTTONS[0]) ? 1 : 0)) * PAD_RANGE.roll;
            PAD_BUTTONS.forEach((button, bit) => {
                if (pressed(button))
                    next.buttons |= 1 << bit;
            });
        }
        for (const key of Object.keys(next)) {
            if (next[key] !== pad[key]) {
                if (found)
                    steering.lastInput = "gamepad";
                pad[key] = next[key];
                Changed();
            }
        }
    }

    return steering;
}
