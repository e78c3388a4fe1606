// The page's live timeline of the last five seconds, drawn from the frames
// the running program keeps (platform/web_platform.cpp): what each frame
// makes of each lane, as the session code works it out for every timeline
// (session/session.h): its value, dark while held, a change, a transient
// ended and its length, and the lanes' names and the points' text. Nothing
// here works any of it out again. Also the session's buttons: Record /
// Stop, Save, and Replay by a file chooser or a file dropped on the page.
//
// Loaded after the page's own script, which defines Module, and before
// stickscope.js. window.stickscopeTimeline is what the page's tests read.
"use strict";
(function() {
  var WINDOW_MS = 5000;
  var SAVED_NAME = "stickscope-session.txt";
  // The directions held, without the exit button (bit 8), each a lane; and
  // the panels, a lane each: the canvas is sized for them before the
  // program runs, so that nothing under it moves when it starts.
  var DIRECTION_BITS = 0xff;
  var CONTACT_LANES = DIRECTION_BITS.toString(2).replace(/0/g, "").length;
  var PANEL_LANES = 6;
  // A lane's kind, as web_lane_kind gives it.
  var CONTACT_LANE = 0;
  var HEADING_LANE = 2;
  // The heading lanes, shown under the rules' while a heading is chosen,
  // are named after their rules with this before.
  var HEADING_MARK = "\u2192 ";
  // A heading's choice in the page's address: #heading=last:50.
  var HEADING_ADDRESS = /^#heading=(.*)$/;
  // The pictures' colours (generators/draw_pictures.py, which a test holds
  // these to): the screen's base and its dark panels, the lit marker and the
  // text; the warning for a panel dark while a direction is held, and the
  // transients' colour.
  var COLOURS = { base: "rgb(16,20,30)", lane: "rgb(34,40,60)", lit: "rgb(255,190,40)",
                  text: "rgb(200,210,230)", dimText: "rgb(120,132,160)",
                  litText: "rgb(16,20,30)", warning: "rgb(214,64,52)",
                  transient: "rgb(70,230,255)" };
  // Sizes in CSS pixels. The canvas is drawn in the screen's own pixels,
  // so that its text is sharp on a high-density screen: each size is
  // taken times the device pixel ratio (px, below).
  var SIZES = { axis: 14, tick: 4, lane: 13, laneGap: 1, groupGap: 5, pad: 4, space: 2,
                mark: 2, line: 1, font: 10 };
  var TICK_MS = 1000;

  var canvas = document.getElementById("timeline");
  var recordButton = document.getElementById("record");
  var saveButton = document.getElementById("save");
  var replayButton = document.getElementById("replay");
  var replayFile = document.getElementById("replay-file");
  var sessionStatus = document.getElementById("session-status");
  var headingPolicy = document.getElementById("heading-policy");
  var headingSettle = document.getElementById("heading-settle");
  var context = canvas.getContext("2d", { alpha: false });

  // Set once the program runs: its layout of the kept frames, and the names
  // it gives.
  var timeline = null;
  var header = "";
  // Every lane the program has, and those drawn: the heading lanes only
  // while a heading is chosen, which the address may say before the
  // program runs.
  var allLanes = [];
  var lanes = [];
  var headingShown = HEADING_ADDRESS.test(location.hash);
  var pointTexts = new Map();
  var textWidths = new Map();
  // SIZES in device pixels, the ratio they are for, and the width of the
  // lanes' names, all set by fit.
  var px = {};
  var ratio = 0;
  var labelWidth = 0;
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

  // "N+NNW", or "-", as the program writes it.
  function pointsText(points) {
    var text = pointTexts.get(points);
    if (text === undefined) {
      text = cString(Module._web_points_text(points));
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

  // A button as the rest of the page names it: up_left is Up-Left.
  function contactName(name) {
    return name.split("_").map(function(word) {
      return word.charAt(0).toUpperCase() + word.slice(1);
    }).join("-");
  }

  // The program's lanes, the contacts', the panels' and the panels'
  // headings'; each reads its value, its marks and the length of a state
  // that ended from a kept frame's words (each lane's from 2 on). No lane
  // for the exit button: the program ends at the frame that sees it, and its
  // lane would never show it.
  function makeLanes() {
    return names(Module._web_lane_name).map(function(name, i) {
      var kind = Module._web_lane_kind(i);
      var contact = kind === CONTACT_LANE;
      var at = 2 + i * timeline.laneWords;
      var heading = kind === HEADING_LANE;
      return { name: contact ? contactName(name) : heading ? HEADING_MARK + name : name,
               kind: contact ? "contact" : "panel", heading: heading,
               direction: !contact || ((1 << i) & DIRECTION_BITS) !== 0,
               value: function(words, frame) { return words[frame + at]; },
               marks: function(words, frame) { return words[frame + at + 1]; },
               endedMs: function(words, frame) { return words[frame + at + 2]; } };
    }).filter(function(lane) { return lane.direction; });
  }

  function attach() {
    var base = Module._web_timeline() >> 2;
    var words = heap();
    timeline = { base: base, capacity: words[base], frameWords: words[base + 1],
                 laneWords: words[base + 4], darkWhileHeld: words[base + 5],
                 transientEnded: words[base + 7], frames: base + 8 };
    header = cString(Module._web_session_header());
    document.getElementById("transient-ms").textContent = Module._web_transient_ms();
    allLanes = makeLanes();
    names(Module._web_policy_name).forEach(function(name) {
      headingPolicy.add(new Option(name, name));
    });
    headingSettle.max = Module._web_most_settle_ms();
    headingPolicy.disabled = headingSettle.disabled = false;
    chooseHeading(addressedHeading());
    Module.timelineFrame = frameKept;
  }

  // ---- Each rule's heading ----

  function addressedHeading() {
    var found = HEADING_ADDRESS.exec(location.hash);
    return found ? decodeURIComponent(found[1]) : "";
  }

  // The choice as the controls give it: "last", "first:50", or "" for none.
  function controlsHeading() {
    var settle = headingSettle.value;
    return headingPolicy.value && headingPolicy.value + (settle === "0" ? "" : ":" + settle);
  }

  // Hands `text` to the program, which reads it: the heading lanes shown
  // from the next frame on, or hidden for none; a choice that cannot be
  // read is said, and nothing changes.
  function chooseHeading(text) {
    var bytes = new TextEncoder().encode(text);
    Module.HEAPU8.set(bytes, Module._web_heading_input(bytes.length));
    if (!Module._web_choose_heading()) say(cString(Module._web_heading_error()), true);
    showHeading();
  }

  // The controls, the address and the lanes as the program's choice is.
  function showHeading() {
    var policy = Module._web_heading_policy();
    var settle = Module._web_heading_settle_ms();
    headingShown = policy >= 0;
    headingPolicy.value = headingShown ? headingPolicy.options[policy + 1].value : "";
    headingSettle.value = settle;
    var text = headingShown ? headingPolicy.value + (settle ? ":" + settle : "") : "";
    // The address's # part is left alone when it says no heading and none
    // is chosen.
    var said = HEADING_ADDRESS.test(location.hash) ? location.hash : "";
    var wanted = text && "#heading=" + text;
    if (said !== wanted)
      history.replaceState(null, "", wanted || location.pathname + location.search);
    lanes = allLanes.filter(function(lane) { return headingShown || !lane.heading; });
    setRatio(deviceRatio());
    drawnN = -1;
    fit();
    draw();
  }

  // The top of lane `index` in `sizes` (SIZES, or px): the contacts', the
  // rules' and the headings' lanes, a gap between each group.
  function laneTopIn(sizes, index) {
    var top = sizes.axis + index * (sizes.lane + sizes.laneGap);
    var groups = (index >= CONTACT_LANES) + (index >= CONTACT_LANES + PANEL_LANES);
    return top + groups * sizes.groupGap;
  }

  function laneTop(index) {
    return laneTopIn(px, index);
  }

  function setFont() {
    context.font = px.font;
    context.textBaseline = "middle";
  }

  // SIZES in device pixels at a device pixel ratio.
  function sizesFor(newRatio) {
    var sizes = {};
    Object.keys(SIZES).forEach(function(size) {
      sizes[size] = Math.max(1, Math.round(SIZES[size] * newRatio));
    });
    return sizes;
  }

  // The canvas's height in device pixels, every lane shown in it.
  function heightIn(sizes) {
    var last = CONTACT_LANES + PANEL_LANES * (headingShown ? 2 : 1) - 1;
    return laneTopIn(sizes, last) + sizes.lane + sizes.laneGap + sizes.space;
  }

  // The sizes for a device pixel ratio, and the lanes' names' width in them.
  function setRatio(newRatio) {
    ratio = newRatio;
    px = sizesFor(ratio);
    px.font = SIZES.font * ratio + "px sans-serif";
    textWidths.clear();
    setFont();
    labelWidth = Math.ceil(Math.max.apply(null, lanes.map(function(lane) {
      return textWidth(lane.name);
    }))) + 2 * px.pad;
  }

  function deviceRatio() {
    return window.devicePixelRatio || 1;
  }

  // The canvas as wide as its block, tall enough for every lane, one canvas
  // pixel a device pixel; drawn anew when that changes.
  function fit() {
    var newRatio = deviceRatio();
    if (newRatio !== ratio) {
      setRatio(newRatio);
      drawnN = -1;
    }
    var width = Math.round(canvas.getBoundingClientRect().width * ratio);
    var height = heightIn(px);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      canvas.style.height = height / ratio + "px";
      drawnN = -1;
    }
  }

  function frameAt(n) {
    return timeline.frames + (n % timeline.capacity) * timeline.frameWords;
  }

  // The length of the transient that ended at the frame at `at`, or 0.
  function transientMs(lane, words, at) {
    return lane.marks(words, at) & timeline.transientEnded ? lane.endedMs(words, at) : 0;
  }

  function isDark(lane, words, at) {
    return (lane.marks(words, at) & timeline.darkWhileHeld) !== 0;
  }

  // Whether the frame at `at` begins another box in the lane than `state`.
  function changes(lane, state, words, at) {
    return lane.value(words, at) !== state.value || isDark(lane, words, at) !== state.dark;
  }

  // A lane's box from the frame at `at` on; `cut` when it may have begun
  // before the first frame kept.
  function startState(lane, words, at, cut) {
    return { value: lane.value(words, at), dark: isDark(lane, words, at),
             start: words[at], drawnFrom: words[at], cut: cut, labelled: false,
             separator: !cut, pending: null, labelEnd: 0 };
  }

  // Each lane's intervals of one value over the frames first to last, cut
  // to the window that begins at `from`. An interval ends where the next
  // begins; the last is still going on at the last frame.
  function intervals(words, first, last, from) {
    var result = lanes.map(function() { return []; });
    var open = lanes.map(function(lane) { return startState(lane, words, frameAt(first), true); });
    // `at` is the frame that ends the box, or null for the box going on.
    var close = function(i, end, at) {
      var state = open[i];
      var shown = { start: Math.max(state.start, from), end: end };
      if (end <= from) return;
      if (lanes[i].kind === "contact") {
        shown.held = state.value === 1;
      } else {
        shown.text = pointsText(state.value);
        shown.darkWhileHeld = state.dark;
        var ms = at === null ? 0 : transientMs(lanes[i], words, at);
        shown.transient = ms > 0;
        if (shown.transient) shown.ms = ms;
      }
      result[i].push(shown);
    };
    for (var n = first + 1; n <= last; ++n) {
      var at = frameAt(n);
      for (var i = 0; i < lanes.length; ++i) {
        if (!changes(lanes[i], open[i], words, at)) continue;
        close(i, words[at], at);
        open[i] = startState(lanes[i], words, at, false);
      }
    }
    var to = words[frameAt(last)];
    for (var j = 0; j < lanes.length; ++j) close(j, to, null);
    return result;
  }

  // The drawing is kept from frame to frame: a new frame scrolls what is
  // drawn to the left by the columns its time adds, and draws only the strip
  // that comes in at the right, so that a frame costs the same however full
  // the lanes are. Columns count from the clock's 0, so that the strips of
  // successive frames meet exactly; the last frame drawn is at the right
  // edge. Left of detailEnd, something else may be drawn than each lane's
  // state going on: once that has scrolled out of the lanes, a frame like
  // the one before would scroll the same picture onto itself, and nothing
  // is drawn.
  var scale = 0;
  var drawnN = -1;
  var drawnTo = 0;
  var laneStates = [];
  var detailEnd = -Infinity;

  function col(ms) { return Math.floor(ms * scale); }
  function markDetail(column) { detailEnd = Math.max(detailEnd, column); }
  function xOfColumn(column) { return canvas.width - col(drawnTo) + column; }
  function x(ms) { return xOfColumn(col(ms)); }

  // What a box is filled with: the lit colour, the warning colour for a
  // panel dark while a direction is held, or nothing.
  function fillOf(lane, state) {
    if (state.value) return COLOURS.lit;
    return state.dark ? COLOURS.warning : null;
  }

  function fillColumns(x0, x1, top, height, colour) {
    x0 = Math.max(x0, labelWidth);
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
    var inset = lane.kind === "contact" ? px.space : 0;
    if (fill) fillColumns(x(state.drawnFrom), x(to), top + inset, px.lane - 2 * inset, fill);
    if (state.separator && lane.kind === "panel") {
      fillColumns(x(state.start), x(state.start) + px.line, top, px.lane, COLOURS.base);
      state.separator = false;
    }
    state.drawnFrom = to;
    if (changes(lane, state, words, at)) {
      markDetail(col(to) + px.line);
      closeState(lane, top, transientMs(lane, words, at), state, to);
      var next = startState(lane, words, at, false);
      next.labelEnd = state.labelEnd;
      next.pending = state.pending;
      state = next;
    }
    if (lane.kind === "panel") drawLabels(top, state, to);
    return state;
  }

  // A transient of `ms` that ends at `end` is marked above and below, and
  // its length written after it.
  function closeState(lane, top, ms, state, end) {
    if (!ms) return;
    var start = end - ms;
    var x0 = x(start);
    var x1 = Math.max(x(end), x0 + px.space);
    markDetail(Math.max(col(end), col(start) + px.space));
    fillColumns(x0, x1, top, px.mark, COLOURS.transient);
    fillColumns(x0, x1, top + px.lane - px.mark, px.mark, COLOURS.transient);
    var text = ms + "";
    state.pending = { text: text,
                      column: Math.max(col(end), col(start) + px.space) + px.space,
                      width: textWidth(text) + 2 * px.line };
  }

  // Labels are drawn once the strip they lie on is drawn, each only where it
  // does not run into the lane's label before it: a transient's length on
  // a tag of the transients' colour, then the points of the box going on,
  // inside it.
  function drawLabels(top, state, to) {
    var middle = top + px.lane / 2;
    var drawnEnd = col(to);
    var pending = state.pending;
    if (pending && drawnEnd >= pending.column + pending.width) {
      if (pending.column >= state.labelEnd && xOfColumn(pending.column) >= labelWidth) {
        context.fillStyle = COLOURS.transient;
        context.fillRect(xOfColumn(pending.column), top + px.space, pending.width,
                         px.lane - 2 * px.space);
        context.fillStyle = COLOURS.base;
        context.fillText(pending.text, xOfColumn(pending.column) + px.line, middle);
        state.labelEnd = pending.column + pending.width;
        markDetail(state.labelEnd);
      }
      state.pending = pending = null;
    }
    if (pending || state.labelled || !state.value) return;
    var text = pointsText(state.value);
    var column = Math.max(col(state.start), state.labelEnd) + px.space;
    if (drawnEnd < column + textWidth(text) + px.space) return;
    state.labelled = true;
    if (xOfColumn(column) < labelWidth) return;
    context.fillStyle = COLOURS.litText;
    context.fillText(text, xOfColumn(column), middle);
    state.labelEnd = column + textWidth(text) + px.space;
    markDetail(state.labelEnd);
  }

  // The axis, which stays as it is while the lanes scroll under it: a tick
  // each second back from the right edge, now, each labelled to its left
  // where that does not run into the label after it.
  function drawAxis() {
    var right = Infinity;
    for (var seconds = 0; seconds * TICK_MS <= WINDOW_MS; ++seconds) {
      var tx = canvas.width - px.line - Math.round(seconds * TICK_MS * scale);
      context.fillStyle = COLOURS.dimText;
      context.fillRect(tx, px.axis - px.tick, px.line, px.tick);
      var label = seconds ? "\u2212" + seconds + " s" : "now";
      var left = tx - px.space - textWidth(label);
      if (left < 0 || left + textWidth(label) + px.pad > right) continue;
      context.fillText(label, left, (px.axis - px.tick) / 2 + px.line);
      right = left;
    }
  }

  // The lanes' ground between x0 and x1.
  function drawGround(x0, x1) {
    fillColumns(x0, x1, px.axis, canvas.height - px.axis, COLOURS.base);
    lanes.forEach(function(lane, i) {
      fillColumns(x0, x1, laneTop(i), px.lane, COLOURS.lane);
    });
  }

  // Everything anew from the kept frames: the lane names and the axis, then
  // the frames in turn as they would have come.
  function redrawAll(words, last) {
    scale = (canvas.width - labelWidth) / WINDOW_MS;
    drawnTo = words[frameAt(last)];
    context.fillStyle = COLOURS.base;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = COLOURS.text;
    lanes.forEach(function(lane, i) {
      context.fillText(lane.name, px.pad, laneTop(i) + px.lane / 2);
    });
    drawAxis();
    drawGround(labelWidth, canvas.width);
    var first = Math.max(0, last + 1 - timeline.capacity);
    var at = frameAt(first);
    laneStates = lanes.map(function(lane) { return startState(lane, words, at, true); });
    detailEnd = -Infinity;
    laneStates.forEach(function(state, i) {
      if (fillOf(lanes[i], state)) markDetail(col(state.start) + px.line);
    });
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

  // Scrolls the lanes by the columns the new frames add and draws their
  // strip.
  function drawNewFrames(words, last) {
    var to = words[frameAt(last)];
    var shift = col(to) - col(drawnTo);
    var width = canvas.width - labelWidth;
    var height = canvas.height - px.axis;
    if (shift > 0)
      context.drawImage(canvas, labelWidth + shift, px.axis, width - shift, height, labelWidth,
                        px.axis, width - shift, height);
    drawnTo = to;
    drawGround(canvas.width - shift, canvas.width);
    stepFrames(words, drawnN + 1, last);
  }

  // Whether the lanes show only each one's state going on, with every
  // label it will have drawn.
  function steady() {
    return canvas.width - col(drawnTo) + detailEnd <= labelWidth &&
           laneStates.every(function(state, i) {
             return lanes[i].kind !== "panel" || (!state.pending && (state.labelled || !state.value));
           });
  }

  // Whether the frames after the last one drawn, up to last, read and lit
  // what it did.
  function sameAsDrawn(words, last) {
    var drawn = frameAt(drawnN);
    for (var n = drawnN + 1; n <= last; ++n) {
      var at = frameAt(n);
      for (var word = 1; word < timeline.frameWords; ++word)
        if (words[at + word] !== words[drawn + word]) return false;
    }
    return true;
  }

  // Draws the frames that came since the last drawing, if any, and if they
  // change the picture.
  function draw() {
    var words = heap();
    var last = words[timeline.base + 2] - 1;
    if (last === drawnN || last < 0 || canvas.width <= labelWidth) return false;
    var to = words[frameAt(last)];
    var kept = drawnN >= 0 && last - drawnN < timeline.capacity;
    if (kept && steady() && sameAsDrawn(words, last)) {
      drawnTo = to;
      drawnN = last;
      return false;
    }
    setFont();
    var far = col(to) - col(drawnTo) >= canvas.width - labelWidth;
    if (!kept || far)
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
      return Object.freeze({ name: lane.name, top: laneTop(i), height: px.lane,
                             intervals: lists[i] });
    }) });
  }

  // How long the last drawings took, in ms (for make bench).
  var drawTimes = new Float64Array(256);
  var drawings = 0;

  // Each frame the program keeps (platform/web_platform.cpp calls it) is
  // drawn once the program waits for its next frame, which it paces from
  // the end of the one before: the drawing here does not slow it.
  var tickQueued = false;
  function frameKept() {
    if (tickQueued) return;
    tickQueued = true;
    queueMicrotask(function() {
      tickQueued = false;
      tick();
    });
  }

  function tick() {
    var start = performance.now();
    // Moved to a screen of another density, or zoomed, which need not
    // change the canvas's size in CSS pixels.
    if (deviceRatio() !== ratio) fit();
    if (draw()) drawTimes[drawings++ % drawTimes.length] = performance.now() - start;
    if (replaying && !Module._web_replay_going()) {
      say("Replayed " + replaying + ".", false);
      replaying = null;
    }
  }

  function sessionText() {
    return [header].concat(recorded).join("\n") + "\n";
  }

  function say(text, failed) {
    sessionStatus.textContent = text;
    sessionStatus.dataset.failed = failed ? "yes" : "no";
  }

  // What a recording holds, as a visitor would count it: how long it went
  // on, and how often what the stick held changed.
  function recordedText() {
    if (!recorded.length) return "Nothing recorded: Stop came before the next frame.";
    var lines = recorded.map(function(line) { return line.split(" "); });
    var changes = lines.filter(function(line, i) { return i && line[1] !== lines[i - 1][1]; });
    var seconds = (Number(lines[lines.length - 1][0]) / 1000).toFixed(1);
    var changed = changes.length === 1 ? "1 change" : changes.length + " changes";
    return "Recorded " + seconds + " s with " + changed + ": Save keeps it as " + SAVED_NAME + ".";
  }

  function toggleRecording() {
    if (!timeline) return;
    if (recording) {
      Module._web_stop_recording();
      recording = false;
      recordButton.textContent = "Record";
      saveButton.disabled = recorded.length === 0;
      say(recordedText(), false);
    } else {
      recorded = [];
      Module._web_start_recording();
      recording = true;
      recordButton.textContent = "Stop";
      saveButton.disabled = true;
      say("Recording: Stop ends it.", false);
    }
  }

  function save() {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([sessionText()], { type: "text/plain" }));
    link.download = SAVED_NAME;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 0);
  }

  // The file's name, a NUL and its text, into the program's buffer, read
  // there: a bad file's one line is shown, and stays when a replay still
  // going on ends; nothing else changes.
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
      replaying = null;
      say(cString(Module._web_session_error()), true);
    }
  }

  // A file too large to be a session is refused before it is read.
  function refuseTooLarge(name) {
    say(name + ": " + cString(Module._web_session_too_large()), true);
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
  [headingPolicy, headingSettle].forEach(function(control) {
    control.addEventListener("change", function() {
      if (timeline) chooseHeading(controlsHeading());
    });
  });
  window.addEventListener("hashchange", function() {
    if (timeline && (!location.hash || HEADING_ADDRESS.test(location.hash)))
      chooseHeading(addressedHeading());
  });
  document.addEventListener("dragover", function(event) { event.preventDefault(); });
  document.addEventListener("drop", function(event) {
    event.preventDefault();
    replayFromFile(event.dataTransfer.files[0]);
  });
  // Drawn anew at once, also once the program has ended.
  new ResizeObserver(function() {
    if (!timeline) return;
    fit();
    draw();
  }).observe(canvas);

  // The canvas as tall as its lanes from the first drawing of the page, so
  // that nothing moves once the program runs; and the legend's colours, as
  // the lanes have them (the transients' length comes with the program, in
  // attach, into a box as wide as its two digits).
  canvas.style.height = heightIn(sizesFor(deviceRatio())) / deviceRatio() + "px";
  document.querySelectorAll("#legend [data-colour]").forEach(function(swatch) {
    swatch.style.background = COLOURS[swatch.dataset.colour];
  });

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
    // Where the time `ms` on the program's clock is drawn now, in canvas
    // pixels.
    x: function(ms) { return x(ms); },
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
