// The page's touch stick. Fingers, a mouse or a pen (one pointer each, as
// Pointer Events give them) on the stick close the contacts that a pad's
// stick closes at the same place: the program's own stick_contacts decides,
// with the finger's offset from the centre scaled so that the ring of
// contacts is a pad pushed all the way out (SDL's 32767), and half way to
// the ring the pad's half-way push. Several fingers combine, START holds the
// exit button, and what they hold together goes to the program as the touch
// stick's contacts; keys and a pad combine with them. Lifting every finger,
// a cancelled touch, the window losing the focus or the page being hidden
// release them. The stick lights the contacts the fingers hold and those the
// program's last frame held, from keys and pads too.
//
// The program's exports only compute or queue events, so they may be called
// while its frame loop sleeps; they are called directly, not through ccall,
// which would take a sleeping main's promise for its own.

(function() {
  "use strict";

  // The contacts round the ring, clockwise from N as seen on the screen,
  // each with the arrow it shows.
  var POINTS = [["N", "↑"], ["NE", "↗"], ["E", "→"], ["SE", "↘"],
                ["S", "↓"], ["SW", "↙"], ["W", "←"], ["NW", "↖"]];
  // A pad's stick all the way out, in SDL's axis range.
  var FULL_PUSH = 32767;
  // The ring's radius, a share of the stick's width.
  var RING = 0.38;

  var stick = document.getElementById("stick");
  var start = document.getElementById("start");
  var block = document.getElementById("touch");

  // Each contact's element and the bit the program gives its compass point.
  var contacts = POINTS.map(function(point, i) {
    var element = document.createElement("span");
    var radians = i * Math.PI / 4;
    element.className = "contact";
    element.dataset.point = point[0];
    element.textContent = point[1];
    element.style.left = 100 * (0.5 + RING * Math.sin(radians)) + "%";
    element.style.top = 100 * (0.5 - RING * Math.cos(radians)) + "%";
    stick.appendChild(element);
    return { element: element, radians: radians, bit: 0 };
  });
  var nub = document.createElement("span");
  nub.className = "nub";
  stick.insertBefore(nub, stick.firstChild);

  // What each pointer down on the stick or START does: START, or the
  // stick at x, y in SDL's axis range.
  var pointers = new Map();
  var held = 0;
  var exitBit = 0;

  function running() {
    return document.body.dataset.state === "running";
  }

  // The contacts' bits, asked of the program once it runs: each contact's
  // own compass point, all the way out, closes that contact alone.
  function learnBits() {
    if (exitBit) return;
    exitBit = Module._web_exit_contact();
    contacts.forEach(function(contact) {
      contact.bit = Module._web_touch_contacts(Math.round(FULL_PUSH * Math.sin(contact.radians)),
                                               Math.round(-FULL_PUSH * Math.cos(contact.radians)));
    });
  }

  function pushOf(event) {
    var rect = stick.getBoundingClientRect();
    var ring = RING * rect.width;
    var x = (event.clientX - (rect.left + rect.width / 2)) / ring * FULL_PUSH;
    var y = (event.clientY - (rect.top + rect.height / 2)) / ring * FULL_PUSH;
    // Beyond the ring the stick is all the way out, in the same direction.
    var length = Math.sqrt(x * x + y * y);
    if (length > FULL_PUSH) {
      x = x * FULL_PUSH / length;
      y = y * FULL_PUSH / length;
    }
    return { x: Math.round(x), y: Math.round(y) };
  }

  // What the program's last frame held from every source, keys and pads
  // too, lit with what the fingers hold now.
  var programHeld = 0;

  function light(mask) {
    mask |= programHeld;
    contacts.forEach(function(contact) {
      contact.element.classList.toggle("lit", (mask & contact.bit) !== 0);
    });
    start.classList.toggle("lit", exitBit !== 0 && (mask & exitBit) !== 0);
  }

  // Hands the program what every pointer holds together, when that changed.
  function update() {
    var mask = 0;
    if (running()) {
      learnBits();
      pointers.forEach(function(pointer) {
        mask |= pointer.start ? exitBit : Module._web_touch_contacts(pointer.x, pointer.y);
      });
      if (mask !== held) Module._web_hold_touch(mask);
    }
    held = mask;
    light(mask);
  }

  function releaseAll() {
    pointers.clear();
    update();
  }

  function press(onStart) {
    return function(event) {
      event.preventDefault();
      event.currentTarget.setPointerCapture(event.pointerId);
      pointers.set(event.pointerId, onStart ? { start: true } : pushOf(event));
      update();
    };
  }

  function move(event) {
    var pointer = pointers.get(event.pointerId);
    if (!pointer || pointer.start) return;
    pointers.set(event.pointerId, pushOf(event));
    update();
  }

  function lift(event) {
    if (pointers.delete(event.pointerId)) update();
  }

  stick.addEventListener("pointerdown", press(false));
  start.addEventListener("pointerdown", press(true));
  [stick, start].forEach(function(element) {
    element.addEventListener("pointermove", move);
    element.addEventListener("pointerup", lift);
    element.addEventListener("lostpointercapture", lift);
    element.addEventListener("pointercancel", releaseAll);
  });
  // No scrolling, zooming, long-press menu or text selection from the
  // stick, and a mouse leaves the keyboard's focus where it was.
  ["touchstart", "touchmove", "mousedown", "contextmenu"].forEach(function(type) {
    block.addEventListener(type, function(event) { event.preventDefault(); },
                           { passive: false });
  });
  block.addEventListener("touchcancel", releaseAll);
  window.addEventListener("blur", releaseAll);
  document.addEventListener("visibilitychange", function() {
    if (document.visibilityState === "hidden") releaseAll();
  });

  // START pressed from a keyboard or by assistive technology, with no
  // pointer: held for a moment, long enough for a frame to see it.
  var CLICK_HOLD_MS = 250;
  start.addEventListener("click", function(event) {
    if (event.detail !== 0 || !running()) return;
    pointers.set("click", { start: true });
    update();
    setTimeout(function() { lift({ pointerId: "click" }); }, CLICK_HOLD_MS);
  });

  // The page's script hands over what each frame held, when it changed.
  window.stickscopeStick = Object.freeze({
    show: function(frameHeld) {
      learnBits();
      programHeld = frameHeld;
      light(held);
    },
  });
})();
