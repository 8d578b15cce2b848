// The commissioning report's page: its tables and uPlot charts, drawn from
// the JSON data inlined in the same file (#report-data). Nothing is fetched.
// When it is done, each chart's figure carries what it drew: data-box (its
// plot area in page pixels) and data-canvas, data-xticks (the time labels'
// boxes), data-yticks, data-drawn (the marks' label boxes and lines),
// data-bars (histogram bars) and data-xrange (the run's span it shows); the
// body's data-state says rendered (or the error), with data-render-ms and
// data-height (the page's), so that a headless browser's screenshot can be
// sized and checked.
(function () {
  'use strict';
  const started = performance.now();
  const body = document.body;
  window.addEventListener('error', (e) => {
    body.dataset.state = 'error: ' + e.message;
  });

  const data = JSON.parse(document.getElementById('report-data').textContent);
  const main = document.getElementById('report');
  main.textContent = '';
  const colors = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];
  const plots = [];
  // The trace's wall-clock times are read as UTC, so shown as UTC they are the host's own clock.
  const tzDate = (ts) => uPlot.tzDate(new Date(ts * 1e3), 'Etc/UTC');

  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs || {})) node.setAttribute(key, value);
    for (const child of children) node.append(child instanceof Node ? child : String(child));
    return node;
  }
  const num = (v, digits) => (v === undefined || v === null ? '-' : Number(v).toFixed(digits));
  // What the inputs do not hold is said so, never shown as a 0.
  const notInInputs = 'not in the inputs';
  const known = (v) => v !== undefined && v !== null;
  const count = (v) => (known(v) ? String(v) : notInInputs);
  const clock = (s) => new Date(s * 1e3).toISOString().replace('T', ' ').slice(0, 23);
  const plotWidth = () => Math.max(480, Math.min(1100, main.clientWidth - 8));
  const bucketText = (o) => {
    const s = o.bucketSeconds;
    return s >= 1 ? s + ' s' : (s * 1000) + ' ms';
  };

  function table(headers, rows) {
    return el('table', {}, el('thead', {}, el('tr', {}, ...headers.map((h) => el('th', {}, h)))),
      el('tbody', {}, ...rows.map((r) => el('tr', {}, ...r.map((c) => el('td', {}, c))))));
  }

  function figure(name, title, caption) {
    const fig = el('figure', {'class': 'chart', 'data-chart': name});
    fig.append(el('h2', {}, title), el('div', {'class': 'plot'}), el('figcaption', {}, caption));
    main.append(fig);
    return fig;
  }

  // The time axis. A run of up to ten minutes counts seconds from its start
  // (milliseconds under one second), so that its ticks are short and round;
  // a longer one shows the host's clock, as finely as uPlot finds room for.
  // Every chart over time spans the whole run, so that they line up.
  const span = data.run.end - data.run.start;
  const relative = span <= 600;
  const inMs = span < 1;
  const X = relative ? (t) => (t - data.run.start) * (inMs ? 1000 : 1) : (t) => t;
  const Xs = (times) => times.map((t) => (t === null ? null : X(t)));
  const xRange = [X(data.run.start), Math.max(X(data.run.end), X(data.run.start) + (relative ? 1 : 60))];
  const timeScale = {time: !relative, range: xRange};
  const timeAxis = relative
    ? {label: `${inMs ? 'milliseconds' : 'seconds'} since ${clock(data.run.start).slice(11)} (host clock)`, space: 70}
    : {space: 110, values: [
      // On a 24-hour clock (uPlot's own table has a 12-hour one): tick size, format, then the lines added
      // where the year, month, day, hour, minute or second changes.
      [3600 * 24 * 365, '{YYYY}', null, null, null, null, null, null, 1],
      [3600 * 24 * 28, '{YYYY}-{MM}', '\n{YYYY}', null, null, null, null, null, 1],
      [3600 * 24, '{MM}-{DD}', '\n{YYYY}', null, null, null, null, null, 1],
      [3600, '{HH}:{mm}', '\n{YYYY}-{MM}-{DD}', null, '\n{MM}-{DD}', null, null, null, 1],
      [60, '{HH}:{mm}', '\n{YYYY}-{MM}-{DD}', null, '\n{MM}-{DD}', null, null, null, 1],
      [1, '{HH}:{mm}:{ss}', '\n{YYYY}-{MM}-{DD}', null, '\n{MM}-{DD}', null, null, null, 1],
    ]};
  const rightPadding = 34;  // room for the last time label, centred on the plot's right edge

  // A y axis as wide as its longest tick label.
  const yAxisSize = (u, values) => {
    const longest = Math.max(0, ...(values || []).map((v) => String(v).length));
    return Math.max(50, 24 + 7 * longest);
  };

  // Charts over time take their x values through X; others (the distribution) have an x scale of their own.
  function plot(fig, opts, columns) {
    const timed = !(opts.scales && opts.scales.x);
    const scales = Object.assign({}, opts.scales, timed ? {x: timeScale} : {});
    const options = Object.assign({width: plotWidth(), height: 260, tzDate: tzDate, legend: {live: false},
      padding: [12, rightPadding, 0, 0]}, opts, {scales});
    options.axes = (opts.axes || [{}, {}]).map((axis, i) =>
      Object.assign({}, i === 0 ? (timed ? timeAxis : {}) : {size: yAxisSize}, axis));
    const u = new uPlot(options, timed ? [Xs(columns[0])].concat(columns.slice(1)) : columns,
      fig.querySelector('.plot'));
    plots.push([fig, u, timed]);
    return u;
  }

  const pointsOnly = (color, size) => ({
    stroke: color, fill: color, paths: () => null, points: {show: true, size: size || 3, stroke: color, fill: color},
  });
  const faint = (color) => color + '55';
  const px = (n) => n * uPlot.pxRatio;
  const labelFont = () => `${px(12)}px sans-serif`;
  const labelHeight = 15;

  // What a chart drew beside its series, in page pixels relative to its canvas, for a reader (and a test)
  // to check: label boxes [left, top, width, height] and mark lines [x0, y0, x1, y1].
  function noteDrawn(u, key, items) {
    u.drawn = u.drawn || {};
    u.drawn[key] = items.map((item) => item.map((v) => Math.round(v / uPlot.pxRatio)));
  }

  // Labels for marks at x positions, in rows above the plot area: each at its
  // mark where it fits, on the first row where it overlaps no other label, so
  // that labels never overlap and no mark line (which stays in the plot
  // area) runs through one. `rows` rows must fit into the top padding.
  function layOutTopLabels(u, marks) {
    const ctx = u.ctx;
    const placed = [];
    const right = u.bbox.left + u.bbox.width;
    for (const [x, label] of marks.slice().sort((a, b) => a[0] - b[0])) {
      const width = ctx.measureText(label).width;
      const left = Math.max(u.bbox.left, Math.min(x + px(3), right - width));
      let row = 0;
      while (placed.some((p) => p.row === row && left < p.left + p.width + px(8) && p.left < left + width + px(8))) ++row;
      placed.push({label, left, width, row});
    }
    return placed;
  }

  // The canvas, saved, with the marks' label font; uPlot leaves its own alignment set.
  function labelContext(u, baseline) {
    const ctx = u.ctx;
    ctx.save();
    ctx.font = labelFont();
    ctx.textAlign = 'left';
    ctx.textBaseline = baseline;
    return ctx;
  }

  // Vertical marks at values of the x scale, each labelled above the plot.
  function xMarks(marks) {
    return (u) => {
      const ctx = labelContext(u, 'bottom');
      const lines = [];
      const boxes = [];
      const at = marks.map(([value, label, color]) => [u.valToPos(value, 'x', true), label, color]);
      const placed = layOutTopLabels(u, at.map(([x, label]) => [x, label]));
      for (const [x, label, color] of at) {
        ctx.strokeStyle = color;
        ctx.lineWidth = px(2);
        ctx.setLineDash([px(6), px(4)]);
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
        lines.push([x, u.bbox.top, x, u.bbox.top + u.bbox.height]);
        const p = placed.find((q) => q.label === label);
        const bottom = u.bbox.top - px(4) - p.row * px(labelHeight);
        ctx.fillStyle = color;
        ctx.fillText(label, p.left, bottom);
        boxes.push([p.left, bottom - px(labelHeight - 2), p.width, px(labelHeight - 2)]);
      }
      ctx.restore();
      noteDrawn(u, 'labels', boxes);
      noteDrawn(u, 'lines', lines);
    };
  }

  // Horizontal marks at values of the y scale, labelled beside the plot's right
  // edge, moved apart where two would overlap.
  function yMarks(marks) {
    return (u) => {
      const ctx = labelContext(u, 'middle');
      const lines = [];
      const boxes = [];
      const right = u.bbox.left + u.bbox.width;
      let lastY = Infinity;
      const at = marks.map(([value, label, color]) => [u.valToPos(value, 'y', true), label, color])
        .sort((a, b) => b[0] - a[0]);
      for (const [y, label, color] of at) {
        ctx.strokeStyle = color;
        ctx.setLineDash([px(6), px(4)]);
        ctx.beginPath();
        ctx.moveTo(u.bbox.left, y);
        ctx.lineTo(right, y);
        ctx.stroke();
        lines.push([u.bbox.left, y, right, y]);
        const labelY = Math.min(y, lastY - px(labelHeight));
        lastY = labelY;
        ctx.fillStyle = color;
        const width = ctx.measureText(label).width;
        ctx.fillText(label, right + px(6), labelY);
        boxes.push([right + px(6), labelY - px(labelHeight / 2), width, px(labelHeight)]);
      }
      ctx.restore();
      noteDrawn(u, 'labels', boxes);
      noteDrawn(u, 'lines', lines);
    };
  }

  // Filled stretches of the run over the whole plot height (or from `top` to
  // `bottom` of the y scale): [from, to, fill], times in seconds.
  function xStretches(stretches, top, bottom) {
    return (u) => {
      const ctx = u.ctx;
      ctx.save();
      for (const [from, to, fill] of stretches) {
        const x0 = u.valToPos(X(from), 'x', true);
        const x1 = u.valToPos(X(to), 'x', true);
        const y0 = top === undefined ? u.bbox.top : u.valToPos(top, 'y', true);
        const y1 = bottom === undefined ? u.bbox.top + u.bbox.height : u.valToPos(bottom, 'y', true);
        ctx.fillStyle = fill;
        // Never thinner than a few pixels, so that a short stretch in a long run shows.
        ctx.fillRect(x0, y0, Math.max(x1 - x0, px(3)), y1 - y0);
      }
      ctx.restore();
    };
  }

  function header() {
    const run = data.run;
    main.append(el('h1', {}, data.title || 'Commissioning report'));
    if (data.site) main.append(el('p', {'class': 'site'}, data.site));
    const hours = Math.floor(run.seconds / 3600);
    const length = run.seconds >= 3600 ? `${hours} h ${String(Math.round((run.seconds - hours * 3600) / 60))
      .padStart(2, '0')} min` : `${num(run.seconds, run.seconds < 10 ? 2 : 1)} s`;
    main.append(el('p', {'class': 'lead'}, `Run from ${clock(run.start)} to ${clock(run.end)} (host clock), ` +
        `${length}. Made from: ${data.inputs.join('; ')}.`));
    for (const note of data.notes) main.append(el('p', {'class': 'note'}, note));
  }

  // The verdict first: what a customer reads before anything else.
  function verdict() {
    const v = data.verdict;
    const words = {healthy: 'Link healthy', degraded: 'Link degraded', failing: 'Link failing'};
    const box = el('section', {'class': 'verdict ' + v.level, 'data-verdict': v.level},
      el('h2', {}, words[v.level] + (v.unknown.length ? ', as far as the inputs tell' : '')));
    const list = (items) => el('ul', {}, ...items.map((text) => el('li', {}, text)));
    if (v.reasons.length) box.append(el('p', {}, 'Why:'), list(v.reasons));
    if (v.fine.length) box.append(el('p', {}, v.reasons.length ? 'Besides:' : 'Why:'), list(v.fine));
    if (v.unknown.length) box.append(el('p', {}, 'Not in the inputs:'), list(v.unknown));
    main.append(box);
  }

  function warnings() {
    if (!data.warnings.length) return;
    main.append(el('h2', {}, 'What the host said during the run'),
      el('ul', {'class': 'warnings'}, ...data.warnings.map(([t, text]) => el('li', {}, `${clock(t)}  ${text}`))));
  }

  const settingNames = {
    command: 'subcommand', program: 'host program', port: 'port', baud: 'baud', data_bits: 'data bits',
    parity: 'parity', stop_bits: 'stop bits', timeout_ms: 'reply timeout (ms, beyond the bytes\' line time)',
    retry_limit: 'retry limit (resends before a frame is given up)',
    block_limit: 'block limit (words per read frame)', frame_family: 'frame family',
    multi_station: 'several stations', stations: 'stations', run_mode: 'run mode', poll_ms: 'poll period',
    rs485: 'RS-485 direction control', library: 'driver library', library_bytes: 'driver library size (bytes)',
    library_sha256: 'driver version: SHA-256 of the library (first 16 hex digits; it tells no version itself)',
  };
  // Codes as words; what is not known here is shown as the trace has it.
  const settingWords = {
    frame_family: {plc: 'PLC frames (no station in a frame)', tagged: 'tagged frames (each names its station)'},
    multi_station: {0: 'no: every variable from one station', 1: 'yes: each variable from its own station'},
    run_mode: {2: 'online: writes are sent to the PLC'},
    rs485: {0: 'off', 1: 'on: RTS on while a frame goes out'},
    parity: {none: 'none', even: 'even', odd: 'odd', mark: 'mark', space: 'space'},
  };
  function settingInWords(key, value) {
    const words = (settingWords[key] || {})[value];
    if (words) return words;
    if (key === 'run_mode') return `${value}: offline: writes stay in the driver's image`;
    if (key === 'poll_ms') return value === '0' ? 'none: each read pass right after the one before'
      : `${value} ms from one read pass's start to the next`;
    return value;
  }

  function settings() {
    main.append(el('h2', {}, 'Settings'));
    if (!data.settings.length) {
      main.append(el('p', {'class': 'note'}, 'The inputs do not hold the run\'s settings (a trace of this ' +
        'velmora-host has them in its first line).'));
      return;
    }
    const rows = data.settings.filter(([key]) => key !== 'title' && key !== 'site')
      .map(([key, value]) => [settingNames[key] || key, settingInWords(key, value)]);
    main.append(table(['setting', 'value'], rows));
  }

  function variables() {
    if (!data.variables.length) return;
    main.append(el('h2', {}, 'Variables'));
    const unread = new Set(data.unread || []);
    const area = (a) => (a === null ? '-' : `${a} (${a <= 6 ? 'bits' : 'words'})`);
    const rows = data.variables.map((v) => [v.name, v.station, area(v.area), v.address || '-', v.count,
      v.format === 'bits' ? 'bits (0/1)' : v.format, data.unread === null ? notInInputs
        : (unread.has(v.name) ? 'never read' : 'read')]);
    main.append(table(['name', 'station', 'area', 'address', 'points', 'format', 'at the end'], rows));
  }

  function totals() {
    main.append(el('h2', {}, 'Totals per station'));
    const row = (name, s) => [name, count(s.frames), count(s.accepted), count(s.retries), count(s.drops),
      count(s.late), known(s.lossPercent) ? num(s.lossPercent, 2) : notInInputs];
    const rows = data.stations.map((s) => row(String(s.station), s));
    rows.push(row('all', data.totals));
    main.append(table(['station', 'frames', 'accepted', 'retries', 'drops', 'late replies',
      'frames without an accepted reply (%)'], rows));
    const t = data.totals;
    const r = data.response;
    if (t.source === 'log') {
      main.append(el('p', {'class': 'note'}, `Counted from the log's ${t.passes} rows, one per read pass: ` +
        'the stations, the response times and the link\'s state are not in a log (the run\'s trace has ' +
        'them); frames sent after the last pass logged are not counted.'));
    }
    const responses = !known(r.count) ? `Response times: ${notInInputs}.`
      : !r.count ? 'No reply was accepted, so there is no response time.'
        : `Response time of the ${r.count} accepted replies: median ${num(r.median, 2)} ms, ` +
          `p95 ${num(r.p95, 2)} ms, p99 ${num(r.p99, 2)} ms, max ${num(r.max, 2)} ms.`;
    main.append(el('p', {}, `Read passes: ${t.passes}. Link lost: ` +
      (known(t.linksLost) ? `${t.linksLost} time(s)` : notInInputs) + `. ${responses}`));
    const h = data.hostSummary;
    if (h && h.frames !== undefined) {
      const pairs = [['frames', t.frames, h.frames], ['retries', t.retries, h.retries], ['drops', t.drops, h.drops],
        ['late replies', t.late, h.late], ['read passes', t.passes, h.cycles], ['links lost', t.linksLost, h.links_lost]];
      main.append(el('p', {}, 'Counted from the events above against the host\'s own summary line:'),
        table(['count', 'from the events', 'host summary', ''], pairs.map(([n, a, b]) =>
          [n, count(a), b === undefined ? '-' : b, b === undefined ? '' : (String(a) === String(b) ? 'same' : 'differs')])));
    }
  }

  function responseOverTime() {
    const r = data.response;
    if (!known(r.count)) {
      main.append(el('h2', {}, 'Response times'), el('p', {'class': 'note'}, `The response times are ` +
        `${notInInputs}: a log has one row per read pass; the run's trace has every reply.`));
      return;
    }
    if (!r.count) return;
    const o = r.over;
    const fig = figure('response', 'Response time of every accepted reply',
      o.aggregated ? `Per ${bucketText(o)}: the band from the fastest to the slowest reply, the line their ` +
        `median; a point for each of the ${r.count} replies would not be seen at this width.`
        : `One point per accepted reply (${r.count}), from handing the frame to the port to the reply's last byte.`);
    const hooks = {draw: [yMarks([[r.median, `median ${num(r.median, 2)} ms`, '#2ca02c'],
      [r.p99, `p99 ${num(r.p99, 2)} ms`, '#d62728']])]};
    const y = {label: 'ms'};
    const padding = [12, 130, 0, 0];  // the marks' labels stand right of the plot
    if (!o.aggregated) {
      plot(fig, {hooks, padding, axes: [{}, y],
        series: [{}, Object.assign({label: 'response (ms)'}, pointsOnly(colors[0], 3))]}, [o.t, o.ms]);
      return;
    }
    plot(fig, {hooks, padding, axes: [{}, y], bands: [{series: [3, 1], fill: faint(colors[0])}],
      series: [{}, {label: 'fastest', stroke: faint(colors[0])}, {label: 'median', stroke: colors[0], width: 2},
        {label: 'slowest', stroke: faint(colors[0])}]}, [o.t, o.min, o.median, o.max]);
  }

  // Bins as bars from their lower to their upper edge; an empty bin draws nothing.
  function histogramBars(h, color) {
    return (u) => {
      const ctx = u.ctx;
      ctx.save();
      ctx.fillStyle = faint(color);
      ctx.strokeStyle = color;
      ctx.lineWidth = px(1);
      const y0 = u.valToPos(0, 'y', true);
      let drawn = 0;
      h.counts.forEach((n, i) => {
        if (!n) return;
        const x0 = u.valToPos(h.edges[i], 'x', true);
        const x1 = u.valToPos(h.edges[i + 1], 'x', true);
        const y1 = u.valToPos(n, 'y', true);
        const width = Math.max(x1 - x0, px(2));
        ctx.fillRect(x0, y1, width, y0 - y1);
        ctx.strokeRect(x0, y1, width, y0 - y1);
        ++drawn;
      });
      ctx.restore();
      u.drawnBars = drawn;
    };
  }

  function distribution() {
    const r = data.response;
    if (!r.count) return;
    const h = r.histogram;
    const used = h.counts.filter((n) => n > 0).length;
    const fig = figure('distribution', 'Distribution of the response times',
      `The ${r.count} accepted replies in ${h.counts.length} ${h.logBins ? 'log-spaced' : 'equal'} bins ` +
      `from ${num(r.min, 2)} to ${num(r.max, 2)} ms (${used} of them hold replies; empty bins are not drawn); ` +
      'median, p95, p99 and maximum marked.');
    // The series only sets the scales; the bars are drawn by the hook.
    const counts = h.counts.concat([null]).map((n) => (n ? n : null));
    const low = h.edges[0], high = h.edges[h.edges.length - 1];
    plot(fig, {
      padding: [12 + 4 * labelHeight, rightPadding, 0, 0],  // four rows of labels at most
      // Log-spaced bins on a log scale of whole decades; equal ones from the fastest to the slowest reply.
      scales: {x: h.logBins ? {time: false, distr: 3} : {time: false, range: [low, high > low ? high : low + 1]},
        y: {range: (u, min, max) => [0, Math.max(1, max) * 1.05]}},
      axes: [{label: 'response time (ms)'}, {label: 'replies'}],
      series: [{label: 'ms'}, {label: 'replies', stroke: colors[0], fill: faint(colors[0]), paths: () => null,
        points: {show: false}}],
      hooks: {draw: [histogramBars(h, colors[0]), xMarks([[r.median, `median ${num(r.median, 2)}`, '#2ca02c'],
        [r.p95, `p95 ${num(r.p95, 2)}`, '#ff7f0e'], [r.p99, `p99 ${num(r.p99, 2)}`, '#d62728'],
        [r.max, `max ${num(r.max, 2)}`, '#000000']])]},
    }, [h.edges, counts]);
  }

  // A series over time with no line across a lost link: a row of nulls at each loss.
  function brokenAtLosses(columns, breaks) {
    if (!breaks || !breaks.length) return columns;
    const rows = columns[0].map((t, i) => columns.map((c) => c[i]));
    for (const t of breaks) rows.push([t].concat(columns.slice(1).map(() => null)));
    rows.sort((a, b) => a[0] - b[0]);
    return columns.map((c, j) => rows.map((row) => row[j]));
  }

  function passes() {
    const p = data.passes;
    if (!p.over) return;
    const o = p.over;
    const baud = (data.settings.find(([k]) => k === 'baud') || [])[1];
    const need = `what the pass's bytes need${baud ? ' at ' + baud + ' baud' : ''}`;
    const lost = (p.breaks || []).length ? ' No line is drawn across a lost link; the pass that waited for the ' +
      'link to come back stands as its own point.' : '';
    const fig = figure('passes', 'Read pass time',
      (o.aggregated ? `Per ${bucketText(o)}: the band from the shortest to the longest of the ${p.count} passes, ` +
        'the line their mean' : `One point per read pass (${p.count})`) +
      (p.fromLog ? '; from the log\'s rows (a trace has each pass and its line time).'
        : `, beside ${need} (dashed).`) + lost);
    const line = {label: need, stroke: '#555555', dash: [6, 4], width: 1.5};
    if (!o.aggregated) {
      plot(fig, {axes: [{}, {label: 'ms'}], series: [{}, Object.assign({label: 'pass (ms)', stroke: colors[2],
        width: 1}, {points: {show: true, size: 3, stroke: colors[2], fill: colors[2]}}), line]},
      brokenAtLosses([o.t, o.ms, o.lineMs], p.breaks));
      return;
    }
    plot(fig, {axes: [{}, {label: 'ms'}], bands: [{series: [3, 1], fill: faint(colors[2])}],
      series: [{}, {label: 'shortest', stroke: faint(colors[2])}, {label: 'mean', stroke: colors[2], width: 2},
        {label: 'longest', stroke: faint(colors[2])}, line]},
    brokenAtLosses([o.t, o.min, o.ms, o.max, o.lineMs], p.breaks));
  }

  const linkColors = {'up': '#2ca02c', 'no-reply': '#e8b400', 'lost': '#d62728'};
  const markColors = {drops: '#d62728', late: '#ff7f0e', rejected: '#9467bd'};
  const lanes = {drops: 3, late: 2, rejected: 1};

  // Marks of a long run, one count per time bucket: a bar in the kind's lane
  // as tall as its share of the fullest bucket (on a square-root scale, so
  // that a single event still shows).
  function markDensity(l, kinds) {
    return (u) => {
      const ctx = u.ctx;
      ctx.save();
      for (const kind of kinds) {
        const m = l[kind];
        if (!m.aggregated) continue;
        const most = Math.max(1, ...m.n);
        const base = u.valToPos(lanes[kind] - 0.4, 'y', true);
        const full = base - u.valToPos(lanes[kind] + 0.4, 'y', true);
        const width = Math.max(px(1), u.valToPos(X(data.run.start + m.bucketSeconds), 'x', true) -
          u.valToPos(X(data.run.start), 'x', true));
        ctx.fillStyle = markColors[kind];
        m.t.forEach((t, i) => {
          const height = Math.max(px(2), full * Math.sqrt(m.n[i] / most));
          ctx.fillRect(u.valToPos(X(t), 'x', true) - width / 2, base - height, width, height);
        });
      }
      ctx.restore();
    };
  }

  function timeline() {
    const l = data.link;
    const tables = [[[data.run.start, data.run.end], [null, null]]];
    const kinds = ['drops', 'late', 'rejected'];
    // Marks one by one as points; thinned ones are drawn as a density by the hook.
    for (const kind of kinds) {
      const m = l[kind];
      tables.push([m.aggregated ? [] : m.t, m.aggregated ? [] : m.t.map(() => lanes[kind])]);
    }
    const joined = uPlot.join(tables);
    const columns = [joined[0]].concat(kinds.map((k, i) => joined[2 + i]));
    const marks = kinds.map((k) => l[k]);
    const aggregated = marks.find((m) => m.aggregated);
    const perPass = marks.some((m) => m.perPass);
    // Lost stretches last, so that a short one in a long run stays on top.
    const order = {'up': 0, 'no-reply': 1, 'lost': 2};
    const spans = l.spans.slice().sort((a, b) => order[a[2]] - order[b[2]])
      .map(([from, to, state]) => [from, to, linkColors[state] || '#888888']);
    if (!l.known) spans.push([data.run.start, data.run.end, 'rgba(128,128,128,0.35)']);
    const state = l.known ? 'Green: replies accepted; yellow: the port open but no reply accepted (from the start ' +
      'until the first reply, and where frames were given up); red: the port lost. '
      : `The link's state is ${notInInputs} (a log has one row per read pass; the run's trace has the link's ` +
        'events): grey. ';
    const fig = figure('link', 'Link timeline', state +
      `Drops, late replies and rejected replies (retries) as marks: ` +
      `${marks.map((m, i) => count(m.count) + ' ' + kinds[i]).join(', ')}` +
      (perPass ? '; one mark per read pass that had any, at its end' : '') +
      (aggregated ? `. Where there are many, one bar per ${bucketText(aggregated)}, its height the events ` +
        'in it against the fullest (square-root scale); a stretch without reply shorter than that shows ' +
        'only as its drops.' : '.') +
      (l.events.length ? ' Events: ' + l.events.map(([t, , text]) => `${clock(t)} ${text}`).join('; ') : ''));
    const names = {1: 'rejected', 2: 'late', 3: 'drops', 4: 'link'};
    plot(fig, {
      height: 200,
      scales: {y: {range: [0.5, 4.5]}},
      axes: [{}, {size: 70, splits: () => [1, 2, 3, 4], values: (u, splits) => splits.map((v) => names[v] || '')}],
      series: [{}].concat(kinds.map((kind) => Object.assign({label: kind}, pointsOnly(markColors[kind], 7)))),
      hooks: {drawClear: [xStretches(spans, 4.35, 3.65)], draw: [markDensity(l, kinds)]},
    }, columns);
  }

  // From a column's last value read to the start of its stale stretch, a
  // dotted line at that value: the host held it until it went stale, so the
  // time before the amber band is no gap in what was known.
  function heldUntilStale(v) {
    return (u) => {
      const o = v.over;
      const ctx = u.ctx;
      ctx.save();
      ctx.lineWidth = px(1.5);
      ctx.setLineDash([px(2), px(3)]);
      for (const [from, , state, column] of v.stretches) {
        if (state !== 'stale') continue;
        const values = o.series[column];
        const at = o.t.indexOf(from);
        if (at < 1 || values[at - 1] === null) continue;
        const y = u.valToPos(values[at - 1], 'y', true);
        ctx.strokeStyle = colors[column % colors.length];
        ctx.beginPath();
        ctx.moveTo(u.valToPos(X(o.t[at - 1]), 'x', true), y);
        ctx.lineTo(u.valToPos(X(from), 'x', true), y);
        ctx.stroke();
      }
      ctx.restore();
    };
  }

  function values() {
    for (const v of data.values) {
      const o = v.over;
      // One band per stretch, however many of the variable's columns it holds for.
      const seen = new Set();
      const stretches = v.stretches.filter(([from, to, state]) => {
        const key = `${from} ${to} ${state}`;
        return !seen.has(key) && seen.add(key);
      }).map(([from, to, state]) => [from, to, state === 'stale' ? 'rgba(255,165,0,0.28)' : 'rgba(128,128,128,0.28)']);
      const shown = v.columns.length > 1 ? `${v.variable} (${v.columns.join(', ')})` : v.variable;
      const fig = figure('values', `Values: ${shown}`,
        (o.aggregated ? `Per ${bucketText(o)}: the band from the lowest to the highest value read. ` : 'Each read pass. ') +
        'Grey: never read; amber: stale (its read was given up or the link was lost); no value is drawn there.' +
        (o.aggregated ? '' : ' Dotted: the last value read, which the host held until it went stale.'));
      const path = v.bits ? uPlot.paths.stepped({align: 1}) : undefined;
      const series = [{}];
      const columns = [o.t];
      const bands = [];
      v.columns.forEach((name, i) => {
        const color = colors[i % colors.length];
        if (!o.aggregated) {
          series.push({label: name, stroke: color, width: 1.5, paths: path});
          columns.push(o.series[i]);
          return;
        }
        series.push({label: name + ' lowest', stroke: color, paths: path});
        series.push({label: name + ' highest', stroke: color, paths: path});
        columns.push(o.min[i], o.max[i]);
        bands.push({series: [series.length - 1, series.length - 2], fill: faint(color)});
      });
      const hooks = {drawClear: [xStretches(stretches)], draw: o.aggregated ? [] : [heldUntilStale(v)]};
      // Bits tick at 0 and 1 only.
      const axes = v.bits ? [{}, {splits: () => [0, 1], values: (u, splits) => splits.map(String)}] : undefined;
      plot(fig, {series, bands, axes, scales: v.bits ? {y: {range: [-0.1, 1.1]}} : {}, hooks}, columns);
    }
    if (data.valuesNotCharted.length) {
      main.append(el('p', {'class': 'note'}, 'Not charted (hex or text, no numbers): ' +
        data.valuesNotCharted.join(', ') + '.'));
    }
    if (!data.values.length && !data.valuesNotCharted.length) {
      const unread = data.unread || [];
      let why = 'no variables were logged (a run with --vars, and for a report from files its --log).';
      if (data.variables.length && !data.passes.count) {
        why = 'no read pass ended, so no value was read' + (unread.length ? ` (never read: ${unread.join(', ')})` : '') +
          '.';
      } else if (data.variables.length) {
        why = 'the values are not in the inputs (a report from files charts the values of the run\'s --log).';
      }
      main.append(el('p', {'class': 'note'}, 'No values: ' + why));
    }
  }

  header();
  verdict();
  warnings();
  settings();
  variables();
  totals();
  responseOverTime();
  distribution();
  passes();
  timeline();
  values();
  main.append(el('details', {}, el('summary', {}, 'The report\'s data (JSON)'),
    el('p', {}, 'The same data is in this file, in the script element #report-data.')));

  // The x axis's tick labels as [text, left, right] in page pixels of the canvas, as uPlot draws them (centred).
  function xTickBoxes(u) {
    const axis = u.axes[0];
    const ctx = u.ctx;
    ctx.save();
    ctx.font = axis.font[0];
    const boxes = (axis._values || []).map((text, i) => {
      const x = u.valToPos(axis._splits[i], 'x', true);
      const width = Math.max(...String(text).split('\n').map((part) => ctx.measureText(part).width));
      return [String(text), (x - width / 2) / uPlot.pxRatio, (x + width / 2) / uPlot.pxRatio];
    }).filter(([text]) => text !== 'null' && text !== '');
    ctx.restore();
    return boxes;
  }

  // What each chart drew, for a reader of the page (and its tests) to check.
  function describe(fig, u, timed) {
    const r = u.over.getBoundingClientRect();
    fig.dataset.box = [r.left + window.scrollX, r.top + window.scrollY, r.width, r.height].map(Math.round).join(',');
    const canvas = u.ctx.canvas.getBoundingClientRect();
    fig.dataset.canvas = [canvas.left + window.scrollX, canvas.top + window.scrollY, canvas.width, canvas.height]
      .map(Math.round).join(',');
    fig.dataset.xticks = JSON.stringify(xTickBoxes(u));
    fig.dataset.yticks = JSON.stringify(u.axes[1]._values || []);
    if (u.drawn) fig.dataset.drawn = JSON.stringify(u.drawn);
    if (u.drawnBars !== undefined) fig.dataset.bars = String(u.drawnBars);
    if (timed) {
      const seconds = (x) => (relative ? data.run.start + x / (inMs ? 1000 : 1) : x);
      fig.dataset.xrange = JSON.stringify([seconds(u.scales.x.min), seconds(u.scales.x.max)]);
    }
  }

  // After uPlot's first drawing (queued as microtasks): where each plot area is.
  setTimeout(() => {
    for (const [fig, u, timed] of plots) describe(fig, u, timed);
    body.dataset.renderMs = (performance.now() - started).toFixed(1);
    body.dataset.charts = String(plots.length);
    const footer = document.querySelector('footer');
    body.dataset.height = String(Math.ceil(footer.getBoundingClientRect().bottom + window.scrollY + 8));
    if (!body.dataset.state) body.dataset.state = 'rendered';
  }, 0);
})();
