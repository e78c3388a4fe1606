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
  var drawnWritten = -1;
  var lanes = [];
  var drawn = null;
  var pointTexts = new Map();
  var textWidths = new Map();
  var recording = false;
  var recorded = [];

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
    var base = Module._page_timeline() >> 2;
    var words = heap();
    timeline = { base: base, capacity: words[base], frameWords: words[base + 1],
                 frames: base + 3 };
    compassPoints = names(Module._page_compass_point);
    buttonNames = names(Module._page_button_name);
    header = cString(Module._page_session_header());
    lanes = makeLanes();
    fit();
    requestAnimationFrame(tick);
  }

  function laneTop(index) {
    var top = AXIS_HEIGHT + index * (LANE_HEIGHT + LANE_GAP);
    return index >= buttonNames.length ? top + GROUP_GAP : top;
  }

  // The canvas as wide as the screen shows, tall enough for every lane.
  function fit() {
    var width = Math.round(screen.getBoundingClientRect().width);
    var height = laneTop(lanes.length) + 2;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      drawnWritten = -1;
    }
  }

  // Each lane's intervals of one value over the kept frames, cut to the
  // window that ends at the last frame. An interval ends where the next
  // begins; the last is still going on at the last frame.
  function intervals(words, first, last, from) {
    var result = lanes.map(function() { return []; });
    var open = lanes.map(function() { return null; });
    for (var n = first; n <= last; ++n) {
      var at = timeline.frames + (n % timeline.capacity) * timeline.frameWords;
      var ms = words[at];
      lanes.forEach(function(lane, i) {
        var value = lane.value(words, at);
        var current = open[i];
        if (current && current.value === value) return;
        if (current) {
          current.end = ms;
          if (ms > from) result[i].push(current);
        }
        open[i] = { start: ms, end: ms, value: value, held: words[at + 1] & DIRECTION_BITS };
      });
    }
    var to = words[timeline.frames + (last % timeline.capacity) * timeline.frameWords];
    open.forEach(function(current, i) {
      current.end = to;
      current.open = true;
      result[i].push(current);
    });
    return result.map(function(list, i) {
      return list.map(function(interval) { return describe(lanes[i], interval, from); });
    });
  }

  function describe(lane, interval, from) {
    var shown = { start: Math.max(interval.start, from), end: interval.end };
    if (lane.kind === "contact") {
      shown.held = interval.value === 1;
      return shown;
    }
    shown.text = pointsText(interval.value);
    shown.darkWhileHeld = interval.value === 0 && interval.held !== 0;
    shown.transient = !interval.open && interval.start >= from &&
                      interval.end - interval.start < TRANSIENT_MS;
    if (shown.transient) shown.ms = interval.end - interval.start;
    return shown;
  }

  function drawAxis(x, from, to) {
    context.fillStyle = COLOURS.dimText;
    context.textBaseline = "middle";
    for (var t = Math.ceil(from / TICK_MS) * TICK_MS; t <= to; t += TICK_MS) {
      var tx = x(t);
      context.fillRect(tx, AXIS_HEIGHT - 3, 1, 3);
      var label = t + " ms";
      if (tx + textWidth(label) + 2 <= canvas.width) context.fillText(label, tx + 2, 6);
    }
  }

  // A box for each interval, then the labels over them: a rule's points
  // where they fit inside the box, a transient's length in ms just after it,
  // each only where it does not run into the lane's label before it.
  function drawLane(lane, index, list, x) {
    var top = laneTop(index);
    var middle = top + LANE_HEIGHT / 2;
    context.fillStyle = COLOURS.lane;
    context.fillRect(LABEL_WIDTH, top, canvas.width - LABEL_WIDTH, LANE_HEIGHT);
    context.fillStyle = COLOURS.text;
    context.fillText(lane.name, 4, middle);
    list.forEach(function(interval) {
      var x0 = x(interval.start);
      var width = Math.max(x(interval.end) - x0, 1);
      if (lane.kind === "contact") {
        if (!interval.held) return;
        context.fillStyle = COLOURS.lit;
        context.fillRect(x0, top + 2, width, LANE_HEIGHT - 4);
      } else if (interval.text !== "-" || interval.darkWhileHeld) {
        context.fillStyle = interval.darkWhileHeld ? COLOURS.warning : COLOURS.lit;
        context.fillRect(x0, top, width, LANE_HEIGHT);
      }
    });
    if (lane.kind === "contact") return;
    var labelEnd = LABEL_WIDTH;
    list.forEach(function(interval) {
      var x0 = x(interval.start);
      var x1 = Math.max(x(interval.end), x0 + 1);
      if (interval.transient) {
        context.strokeStyle = COLOURS.transient;
        context.strokeRect(x0 - 0.5, top + 0.5, x1 - x0 + 1, LANE_HEIGHT - 1);
        var length = interval.ms + "";
        var width = textWidth(length) + 2;
        if (x1 + 2 >= labelEnd && x1 + 2 + width <= canvas.width) {
          context.fillStyle = COLOURS.base;
          context.fillRect(x1 + 2, top + 1, width, LANE_HEIGHT - 2);
          context.fillStyle = COLOURS.transient;
          context.fillText(length, x1 + 3, middle);
          labelEnd = x1 + 2 + width;
        }
      } else if (interval.text !== "-" && x0 + 2 >= labelEnd &&
                 textWidth(interval.text) + 4 <= x1 - x0) {
        context.fillStyle = COLOURS.litText;
        context.fillText(interval.text, x0 + 2, middle);
        labelEnd = x0 + 4 + textWidth(interval.text);
      }
    });
  }

  // Draws the window that ends at the last kept frame, once for each frame.
  function draw() {
    var words = heap();
    var written = words[timeline.base + 2];
    if (written === drawnWritten || written === 0) return;
    drawnWritten = written;
    var last = written - 1;
    var first = Math.max(0, written - timeline.capacity);
    var to = words[timeline.frames + (last % timeline.capacity) * timeline.frameWords];
    var from = to - WINDOW_MS;
    var lists = intervals(words, first, last, from);
    var scale = (canvas.width - LABEL_WIDTH) / WINDOW_MS;
    var x = function(ms) { return LABEL_WIDTH + Math.round((ms - from) * scale); };
    context.font = FONT;
    context.fillStyle = COLOURS.base;
    context.fillRect(0, 0, canvas.width, canvas.height);
    drawAxis(x, Math.max(from, 0), to);
    context.textBaseline = "middle";
    lanes.forEach(function(lane, i) { drawLane(lane, i, lists[i], x); });
    drawn = Object.freeze({ from: from, to: to, x: x, lanes: lanes.map(function(lane, i) {
      return Object.freeze({ name: lane.name, top: laneTop(i), height: LANE_HEIGHT,
                             intervals: lists[i] });
    }) });
  }

  function tick() {
    draw();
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
      Module._page_stop_recording();
      recording = false;
      recordButton.textContent = "Record";
      saveButton.disabled = false;
      say("Recorded " + recorded.length + " lines: Save keeps them.", false);
    } else {
      recorded = [];
      Module._page_start_recording();
      recording = true;
      recordButton.textContent = "Stop";
      saveButton.disabled = true;
      say("Recording…", false);
    }
    screen.focus();
  }

  function save() {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([sessionText()], { type: "text/plain" }));
    link.download = SAVED_NAME;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 0);
    screen.focus();
  }

  // The file's name, a NUL and its text, into the program's buffer, read
  // there: a bad file's one line is shown, and nothing else changes.
  function replay(name, text) {
    if (!timeline) return;
    var encoder = new TextEncoder();
    var nameBytes = encoder.encode(name);
    var textBytes = encoder.encode(text);
    var input = Module._page_session_input(nameBytes.length + 1 + textBytes.length);
    var bytes = Module.HEAPU8;
    bytes.set(nameBytes, input);
    bytes.set(textBytes, input + nameBytes.length + 1);
    if (Module._page_replay_session(nameBytes.length)) {
      say("Replaying " + name + ".", false);
    } else {
      say(cString(Module._page_session_error()), true);
    }
    screen.focus();
  }

  function replayFromFile(file) {
    if (file) file.text().then(function(text) { replay(file.name, text); });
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
  window.addEventListener("resize", function() { if (timeline) fit(); });

  Module.sessionLine = function(line) { recorded.push(line.replace(/\n$/, "")); };
  var started = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function() {
    attach();
    started();
  };

  window.stickscopeTimeline = Object.freeze({
    windowMs: WINDOW_MS,
    // The lanes as last drawn: each lane's place on the canvas and its
    // intervals, their start and end on the program's clock (ms) cut to the
    // window; x(ms) is where a time is drawn.
    drawn: function() { return drawn; },
    // The frames kept: n counts the frames from the first, ms is the frame's
    // clock reading and held its buttons, bit StickButton for each.
    frames: function() {
      var words = heap();
      var written = words[timeline.base + 2];
      var kept = [];
      for (var n = Math.max(0, written - timeline.capacity); n < written; ++n) {
        var at = timeline.frames + (n % timeline.capacity) * timeline.frameWords;
        kept.push({ n: n, ms: words[at], held: words[at + 1] });
      }
      return kept;
    },
    // The session file that Save downloads.
    sessionText: sessionText,
  });
})();
