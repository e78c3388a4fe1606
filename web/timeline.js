// The page's live timeline of the last five seconds, drawn from the frames
// the running program keeps (platform/web_platform.cpp): the contacts each
// frame read and the cells each panel lit, as compass points. Nothing here
// works out a rule's answer again. Also the session's buttons: Record /
// Stop, Save, and Replay by a file chooser or a file dropped on the page.
//
// Loaded after the page's own script, which defines Module, and before
// stickscope.js. window.stickscopeTimeline is what the page's tests read.
"use strict";
(function() {
  var WINDOW_MS = 5000;
  // A state shorter than this is a transient.
  var TRANSIENT_MS = 50;
  var SAVED_NAME = "stickscope-session.txt";
  // The panels in the screen's order, as the background picture titles them.
  var PANEL_TITLES = ["16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW",
                      "4-WAY CCW"];
  // The directions held, without the exit button (bit 8).
  var DIRECTION_BITS = 0xff;
  // The pictures' colours (tools/draw_pictures.py): the screen's base and its
  // dark panels, the lit marker and the text; a warm warning colour for a
  // panel dark while a direction is held, a bright one for transients.
  var COLOURS = { base: "rgb(16,20,30)", lane: "rgb(34,40,60)", lit: "rgb(255,190,40)",
                  text: "rgb(200,210,230)", dimText: "rgb(120,132,160)",
                  litText: "rgb(16,20,30)", warning: "rgb(220,80,50)",
                  transient: "rgb(80,230,255)" };
  var AXIS_HEIGHT = 14;
  var LANE_HEIGHT = 13;
  var LANE_GAP = 1;
  var GROUP_GAP = 5;
  var LABEL_WIDTH = 92;
  var TICK_MS = 1000;
  var FONT = "10px sans-serif";

  var screen = document.getElementById("screen");
  var canvas = document.getElementById("timeline");
  var recordButton = document.getElementById("record");
  var saveButton = document.getElementById("save");
  var replayButton = document.getElementById("replay");
  var replayFile = document.getElementById("replay-file");
  var sessionStatus = document.getElementById("session-status");
  var context = canvas.getContext("2d", { alpha: false });

  // Set once the program runs: its layout of the kept frames, and the names
  // it gives.
  var timeline = null;
  var compassPoints = [];
  var buttonNames = [];
  var header = "";
  var lanes = [];
  var pointTexts = new Map();
  var textWidths = new Map();
  var recording = false;
  var recorded = [];
  // The name of the session being replayed, until its last line has come.
  var replaying = null;

  function heap() { return Module.HEAPU32; }

  function cString(pointer) {
    var bytes = Module.HEAPU8;
    var end = pointer;
    while (bytes[end] !== 0) ++end;
    return new TextDecoder().decode(bytes.subarray(pointer, end));
  }

  function names(of) {
    var list = [];
    for (var i = 0, name; (name = of(i)) !== 0; ++i) list.push(cString(name));
    return list;
  }

  // "N+NNW" in the program's order of compass points, or "-".
  function pointsText(points) {
    var text = pointTexts.get(points);
    if (text === undefined) {
      var named = compassPoints.filter(function(name, i) { return points & (1 << i); });
      text = named.length ? named.join("+") : "-";
      pointTexts.set(points, text);
    }
    return text;
  }

  function textWidth(text) {
    var width = textWidths.get(text);
    if (width === undefined) {
      width = context.measureText(text).width;
      textWidths.set(text, width);
    }
    return width;
  }

  // Nine contact lanes, then one lane per panel; each reads its value from
  // a kept frame's words (held at 1, the panels' points from 2 on).
  function makeLanes() {
    var made = buttonNames.map(function(name, button) {
      return { name: name, kind: "contact", value: function(words, at) {
        return (words[at + 1] >> button) & 1;
      } };
    });
    return made.concat(PANEL_TITLES.map(function(title, panel) {
      return { name: title, kind: "panel", value: function(words, at) {
        return words[at + 2 + panel];
      } };
    }));
  }

  function attach() {
    var base = Module._web_timeline() >> 2;
    var words = heap();
    timeline = { base: base, capacity: words[base], frameWords: words[base + 1],
                 frames: base + 3 };
    compassPoints = names(Module._web_compass_point);
    buttonNames = names(Module._web_button_name);
    header = cString(Module._web_session_header());
    lanes = makeLanes();
    fit();
    requestAnimationFrame(tick);
  }

  function laneTop(index) {
    var top = AXIS_HEIGHT + index * (LANE_HEIGHT + LANE_GAP);
    return index >= buttonNames.length ? top + GROUP_GAP : top;
  }

  // The canvas as wide as the screen is shown, tall enough for every lane;
  // drawn anew when that changes.
  function fit() {
    var width = Math.round(screen.getBoundingClientRect().width);
    var height = laneTop(lanes.length) + 2;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      drawnN = -1;
    }
  }

  function frameAt(n) {
    return timeline.frames + (n % timeline.capacity) * timeline.frameWords;
  }

  // A state shorter than TRANSIENT_MS, whose start is known.
  function isTransient(state, end) {
    return !state.cut && end - state.start < TRANSIENT_MS;
  }

  function darkWhileHeld(lane, state) {
    return lane.kind === "panel" && !state.value && state.held !== 0;
  }

  // A lane's state from the frame at `at` on; `cut` when it may have begun
  // before the first frame kept.
  function startState(lane, words, at, cut) {
    return { value: lane.value(words, at), held: words[at + 1] & DIRECTION_BITS,
             start: words[at], drawnFrom: words[at], cut: cut, labelled: false,
             separator: !cut, pending: null, labelEnd: 0 };
  }

  // Each lane's intervals of one value over the frames first to last, cut
  // to the window that begins at `from`. An interval ends where the next
  // begins; the last is still going on at the last frame.
  function intervals(words, first, last, from) {
    var result = lanes.map(function() { return []; });
    var open = lanes.map(function(lane) { return startState(lane, words, frameAt(first), true); });
    var close = function(i, end, going) {
      var state = open[i];
      var shown = { start: Math.max(state.start, from), end: end };
      if (end <= from) return;
      if (lanes[i].kind === "contact") {
        shown.held = state.value === 1;
      } else {
        shown.text = pointsText(state.value);
        shown.darkWhileHeld = darkWhileHeld(lanes[i], state);
        shown.transient = !going && isTransient(state, end);
        if (shown.transient) shown.ms = end - state.start;
      }
      result[i].push(shown);
    };
    for (var n = first + 1; n <= last; ++n) {
      var at = frameAt(n);
      for (var i = 0; i < lanes.length; ++i) {
        if (lanes[i].value(words, at) === open[i].value) continue;
        close(i, words[at], false);
        open[i] = startState(lanes[i], words, at, false);
      }
    }
    var to = words[frameAt(last)];
    for (var j = 0; j < lanes.length; ++j) close(j, to, true);
    return result;
  }

  // The drawing is kept from frame to frame: a new frame scrolls what is
  // drawn to the left by the columns its time adds, and draws only the strip
  // that comes in at the right, so that a frame costs the same however full
  // the lanes are. Columns count from the clock's 0, so that the strips of
  // successive frames meet exactly; the last frame drawn is at the right
  // edge.
  var scale = 0;
  var drawnN = -1;
  var drawnTo = 0;
  var laneStates = [];

  function col(ms) { return Math.floor(ms * scale); }
  function xOfColumn(column) { return canvas.width - col(drawnTo) + column; }
  function x(ms) { return xOfColumn(col(ms)); }

  // What a box is filled with: the lit colour, the warning colour for a
  // panel dark while a direction is held, or nothing.
  function fillOf(lane, state) {
    if (state.value) return COLOURS.lit;
    return darkWhileHeld(lane, state) ? COLOURS.warning : null;
  }

  function fillColumns(x0, x1, top, height, colour) {
    x0 = Math.max(x0, LABEL_WIDTH);
    if (x1 <= x0) return;
    context.fillStyle = colour;
    context.fillRect(x0, top, x1 - x0, height);
  }

  // A lane from where it was drawn to up to the frame at `to`, which holds
  // the lane's value in words at `at`: the box goes on, or ends there and
  // the next begins. A contact's bar is narrower than a rule's box.
  function step(lane, index, state, to, words, at) {
    var top = laneTop(index);
    var fill = fillOf(lane, state);
    var inset = lane.kind === "contact" ? 2 : 0;
    if (fill) fillColumns(x(state.drawnFrom), x(to), top + inset, LANE_HEIGHT - 2 * inset, fill);
    if (state.separator && lane.kind === "panel") {
      fillColumns(x(state.start), x(state.start) + 1, top, LANE_HEIGHT, COLOURS.base);
      state.separator = false;
    }
    state.drawnFrom = to;
    var value = lane.value(words, at);
    if (value !== state.value) {
      closeState(lane, top, state, to);
      var next = startState(lane, words, at, false);
      next.labelEnd = state.labelEnd;
      next.pending = state.pending;
      state = next;
    }
    if (lane.kind === "panel") drawLabels(top, state, to);
    return state;
  }

  // A transient is marked above and below, and its length written after it.
  function closeState(lane, top, state, end) {
    if (lane.kind !== "panel" || !isTransient(state, end)) return;
    var x0 = x(state.start);
    var x1 = Math.max(x(end), x0 + 2);
    fillColumns(x0, x1, top, 2, COLOURS.transient);
    fillColumns(x0, x1, top + LANE_HEIGHT - 2, 2, COLOURS.transient);
    var text = end - state.start + "";
    state.pending = { text: text, column: Math.max(col(end), col(state.start) + 2) + 2,
                      width: textWidth(text) + 2 };
  }

  // Labels are drawn once the strip they lie on is drawn, each only where it
  // does not run into the lane's label before it: a transient's length on
  // a tag of the transients' colour, then the points of the box going on,
  // inside it.
  function drawLabels(top, state, to) {
    var middle = top + LANE_HEIGHT / 2;
    var drawnEnd = col(to);
    var pending = state.pending;
    if (pending && drawnEnd >= pending.column + pending.width) {
      if (pending.column >= state.labelEnd && xOfColumn(pending.column) >= LABEL_WIDTH) {
        context.fillStyle = COLOURS.transient;
        context.fillRect(xOfColumn(pending.column), top + 2, pending.width, LANE_HEIGHT - 4);
        context.fillStyle = COLOURS.base;
        context.fillText(pending.text, xOfColumn(pending.column) + 1, middle);
        state.labelEnd = pending.column + pending.width;
      }
      state.pending = pending = null;
    }
    if (pending || state.labelled || !state.value) return;
    var text = pointsText(state.value);
    var column = Math.max(col(state.start), state.labelEnd) + 2;
    if (drawnEnd < column + textWidth(text) + 2) return;
    state.labelled = true;
    if (xOfColumn(column) < LABEL_WIDTH) return;
    context.fillStyle = COLOURS.litText;
    context.fillText(text, xOfColumn(column), middle);
    state.labelEnd = column + textWidth(text) + 2;
  }

  // The axis and the lanes' ground between x0 and x1, with the ticks there,
  // each labelled to its left.
  function drawGround(x0, x1) {
    fillColumns(x0, x1, 0, canvas.height, COLOURS.base);
    lanes.forEach(function(lane, i) {
      fillColumns(x0, x1, laneTop(i), LANE_HEIGHT, COLOURS.lane);
    });
    var firstTick = Math.ceil((drawnTo - WINDOW_MS) / TICK_MS) * TICK_MS;
    for (var t = Math.max(firstTick, 0); t <= drawnTo; t += TICK_MS) {
      var tx = x(t);
      if (tx < x0 || tx >= x1) continue;
      var label = t + " ms";
      fillColumns(tx, tx + 1, AXIS_HEIGHT - 4, 4, COLOURS.dimText);
      if (tx - 3 - textWidth(label) >= LABEL_WIDTH) {
        context.fillStyle = COLOURS.dimText;
        context.fillText(label, tx - 3 - textWidth(label), AXIS_HEIGHT / 2);
      }
    }
  }

  // Everything anew from the kept frames: the lane names, then the frames
  // in turn as they would have come.
  function redrawAll(words, last) {
    scale = (canvas.width - LABEL_WIDTH) / WINDOW_MS;
    drawnTo = words[frameAt(last)];
    context.fillStyle = COLOURS.base;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = COLOURS.text;
    lanes.forEach(function(lane, i) { context.fillText(lane.name, 4, laneTop(i) + LANE_HEIGHT / 2); });
    drawGround(LABEL_WIDTH, canvas.width);
    var first = Math.max(0, last + 1 - timeline.capacity);
    var at = frameAt(first);
    laneStates = lanes.map(function(lane) { return startState(lane, words, at, true); });
    stepFrames(words, first + 1, last);
  }

  function stepFrames(words, first, last) {
    for (var n = first; n <= last; ++n) {
      var at = frameAt(n);
      var to = words[at];
      for (var i = 0; i < lanes.length; ++i)
        laneStates[i] = step(lanes[i], i, laneStates[i], to, words, at);
    }
  }

  // Scrolls by the columns the new frames add and draws their strip.
  function drawNewFrames(words, last) {
    var to = words[frameAt(last)];
    var shift = col(to) - col(drawnTo);
    var width = canvas.width - LABEL_WIDTH;
    if (shift > 0)
      context.drawImage(canvas, LABEL_WIDTH + shift, 0, width - shift, canvas.height,
                        LABEL_WIDTH, 0, width - shift, canvas.height);
    drawnTo = to;
    drawGround(canvas.width - shift, canvas.width);
    stepFrames(words, drawnN + 1, last);
  }

  // Draws the frames that came since the last drawing, if any.
  function draw() {
    var words = heap();
    var last = words[timeline.base + 2] - 1;
    if (last === drawnN || last < 0) return false;
    context.font = FONT;
    context.textBaseline = "middle";
    var to = words[frameAt(last)];
    var far = col(to) - col(drawnTo) >= canvas.width - LABEL_WIDTH;
    if (drawnN < 0 || last - drawnN >= timeline.capacity || far)
      redrawAll(words, last);
    else
      drawNewFrames(words, last);
    drawnN = last;
    return true;
  }

  // The lanes as drawn, from the kept frames up to the last one drawn.
  function drawnLanes() {
    if (drawnN < 0) return null;
    var words = heap();
    var from = drawnTo - WINDOW_MS;
    var lists = intervals(words, Math.max(0, drawnN + 1 - timeline.capacity), drawnN, from);
    return Object.freeze({ from: from, to: drawnTo, x: x, lanes: lanes.map(function(lane, i) {
      return Object.freeze({ name: lane.name, top: laneTop(i), height: LANE_HEIGHT,
                             intervals: lists[i] });
    }) });
  }

  // How long the last drawings took, in ms (for make bench).
  var drawTimes = new Float64Array(256);
  var drawings = 0;

  function tick() {
    var start = performance.now();
    if (draw()) drawTimes[drawings++ % drawTimes.length] = performance.now() - start;
    if (replaying && !Module._web_replay_going()) {
      say("Replayed " + replaying + ".", false);
      replaying = null;
    }
    requestAnimationFrame(tick);
  }

  function sessionText() {
    return [header].concat(recorded).join("\n") + "\n";
  }

  function say(text, failed) {
    sessionStatus.textContent = text;
    sessionStatus.dataset.failed = failed ? "yes" : "no";
  }

  function toggleRecording() {
    if (!timeline) return;
    if (recording) {
      Module._web_stop_recording();
      recording = false;
      recordButton.textContent = "Record";
      saveButton.disabled = false;
      say("Recorded " + recorded.length + " lines: Save keeps them.", false);
    } else {
      recorded = [];
      Module._web_start_recording();
      recording = true;
      recordButton.textContent = "Stop";
      saveButton.disabled = true;
      say("Recording…", false);
    }
    screen.focus({ preventScroll: true });
  }

  function save() {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([sessionText()], { type: "text/plain" }));
    link.download = SAVED_NAME;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 0);
    screen.focus({ preventScroll: true });
  }

  // The file's name, a NUL and its text, into the program's buffer, read
  // there: a bad file's one line is shown, and nothing else changes.
  function replay(name, text) {
    if (!timeline) return;
    var encoder = new TextEncoder();
    var nameBytes = encoder.encode(name);
    var textBytes = encoder.encode(text);
    var input = Module._web_session_input(nameBytes.length, textBytes.length);
    if (!input) return refuseTooLarge(name);
    var bytes = Module.HEAPU8;
    bytes.set(nameBytes, input);
    bytes.set(textBytes, input + nameBytes.length + 1);
    if (Module._web_replay_session(nameBytes.length)) {
      replaying = name;
      say("Replaying " + name + ".", false);
    } else {
      say(cString(Module._web_session_error()), true);
    }
    screen.focus({ preventScroll: true });
  }

  // A file too large to be a session is refused before it is read.
  function refuseTooLarge(name) {
    say(name + ": " + cString(Module._web_session_too_large()), true);
    screen.focus({ preventScroll: true });
  }

  function replayFromFile(file) {
    if (!file || !timeline) return;
    if (file.size > Module._web_session_size_limit()) return refuseTooLarge(file.name);
    file.text().then(function(text) { replay(file.name, text); });
  }

  recordButton.addEventListener("click", toggleRecording);
  saveButton.addEventListener("click", save);
  replayButton.addEventListener("click", function() { replayFile.click(); });
  replayFile.addEventListener("change", function() {
    replayFromFile(replayFile.files[0]);
    replayFile.value = "";
  });
  document.addEventListener("dragover", function(event) { event.preventDefault(); });
  document.addEventListener("drop", function(event) {
    event.preventDefault();
    replayFromFile(event.dataTransfer.files[0]);
  });
  new ResizeObserver(function() { if (timeline) fit(); }).observe(screen);

  Module.sessionLine = function(line) { recorded.push(line.replace(/\n$/, "")); };
  var started = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function() {
    attach();
    started();
  };

  window.stickscopeTimeline = Object.freeze({
    // The lanes as last drawn: each lane's place on the canvas and its
    // intervals, their start and end on the program's clock (ms) cut to the
    // window; x(ms) is where a time is drawn.
    drawn: drawnLanes,
    // The frames kept: n counts the frames from the first, ms is the frame's
    // clock reading and held its buttons, bit StickButton for each.
    frames: function() {
      var words = heap();
      var written = words[timeline.base + 2];
      var kept = [];
      for (var n = Math.max(0, written - timeline.capacity); n < written; ++n) {
        var at = frameAt(n);
        kept.push({ n: n, ms: words[at], held: words[at + 1] });
      }
      return kept;
    },
    // For make bench: draws the timeline anew from the kept frames, as on a
    // new size; and the times of the last drawings each frame, in ms.
    redraw: function() {
      drawnN = -1;
      draw();
    },
    drawTimes: function() {
      return Array.from(drawTimes.subarray(0, Math.min(drawings, drawTimes.length)));
    },
    // The session file that Save downloads.
    sessionText: sessionText,
  });
})();
