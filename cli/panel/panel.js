// The ZQ5082 panel: the page over the panel's JSON API. No library, no build step.
'use strict';

const TOKEN = new URLSearchParams(location.search).get('token') || '';
const POLL_MS = 1000;
let model = null;
let current = null;  // the family shown
let currentRows = {};  // its rows by item name
const $ = (id) => document.getElementById(id);

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (k === 'dataset') Object.assign(e.dataset, v);
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return e;
}

// Every call carries the token; a reply that is not 2xx becomes an Error with the server's reason.
async function api(method, path, body, raw) {
  const options = { method, headers: { 'X-Panel-Token': TOKEN } };
  if (body !== undefined) {
    options.body = raw ? body : JSON.stringify(body);
    options.headers['Content-Type'] = raw ? 'application/octet-stream' : 'application/json';
  }
  const response = await fetch('/api/' + path, options);
  if (raw === 'blob' && response.ok) return response.blob();
  let data = {};
  try { data = await response.json(); } catch (e) { data = { error: 'HTTP ' + response.status }; }
  if (!response.ok) {
    const err = new Error(data.error || 'HTTP ' + response.status);
    err.data = data;
    err.status = response.status;
    throw err;
  }
  return data;
}

// Told after each reply has been shown: tests (and anyone watching) await it.
const updated = () => document.dispatchEvent(new Event('panel-updated'));

function say(text, info) {
  const m = $('message');
  m.textContent = text;
  m.className = 'message' + (info ? ' info' : '');
  m.hidden = !text;
}

// ---- settings ----

function showValue(row, item, v) {
  const input = row.querySelector('.value');
  if (!input || !v) return;
  if (item.control === 'switch') {
    const on = v.value !== 0 && v.value !== null;
    input.textContent = on ? 'on' : 'off';
    input.classList.toggle('on', on);
    input.dataset.on = on ? '1' : '0';
  } else if (item.control === 'choice') {
    input.value = String(v.value);
  } else if (input.tagName === 'INPUT') {
    input.value = v.text;
  } else {
    input.textContent = v.text;
  }
}

function note(row, text, kind) {
  const n = row.querySelector('td.note');
  n.textContent = text || '';
  n.className = 'note' + (kind ? ' ' + kind : '');
  const input = row.querySelector('.value');
  if (input && input.classList) {
    input.classList.toggle('clamped', kind === 'clamped');
    input.classList.toggle('bad', kind === 'bad');
  }
}

async function setValue(row, item, value) {
  try {
    const r = await api('POST', 'set', { name: item.name, value });
    showValue(row, item, r);
    note(row, r.clamped ? 'clamped: ' + r.note : '', r.clamped ? 'clamped' : '');
    say('');
  } catch (e) {
    if (e.data && 'text' in e.data) showValue(row, item, e.data);
    note(row, e.message, 'bad');
    say(item.name + ': ' + e.message);
  }
  row.dataset.replies = String(Number(row.dataset.replies || 0) + 1);  // the replies to sets shown in this row
  updated();
  poll();
}

function control(item, row) {
  switch (item.control) {
    case 'number':
    case 'text':
      return el('input', { class: 'value', type: 'text', dataset: { name: item.name }, title: item.description,
                           onchange: (ev) => setValue(row, item, ev.target.value) });
    case 'pair':
      return el('input', { class: 'value', type: 'text', placeholder: 'first, second', dataset: { name: item.name },
                           onchange: (ev) => setValue(row, item, ev.target.value.split(',').map((s) => s.trim())) });
    case 'switch':
      return el('button', { class: 'value switch', dataset: { name: item.name },
                            onclick: (ev) => setValue(row, item, ev.target.dataset.on !== '1') }, '?');
    case 'choice': {
      const s = el('select', { class: 'value', dataset: { name: item.name },
                               onchange: (ev) => setValue(row, item, Number(ev.target.value)) });
      item.choices.forEach((c, i) => s.append(el('option', { value: String(i) }, c === '' ? '(none)' : c)));
      return s;
    }
    case 'action':
      return el('button', { class: 'value', dataset: { name: item.name }, onclick: () => runAction(row, item) }, 'run');
    default:
      return el('span', { class: 'value reading', dataset: { name: item.name } }, '');
  }
}

async function runAction(row, item) {
  if (!confirm('Run ' + item.name + ' on the instrument?')) return;
  try {
    await api('POST', 'exec', { name: item.name });
    note(row, 'done', '');
  } catch (e) {
    note(row, e.message, 'bad');
    say(item.name + ': ' + e.message);
  }
  poll();
}

async function readOne(row, item) {
  try {
    const r = await api('GET', 'values?name=' + encodeURIComponent(item.name));
    if (r.values[item.name]) showValue(row, item, r.values[item.name]);
    note(row, r.failures[item.name] || '', r.failures[item.name] ? 'bad' : '');
  } catch (e) { note(row, e.message, 'bad'); }
}

async function showFamily(id) {
  current = id;
  for (const b of $('families').children) b.classList.toggle('current', b.dataset.id === id);
  const fam = model.families.find((f) => f.id === id);
  const section = $('family');
  section.replaceChildren(el('h2', {}, fam.title));
  const table = el('table', { class: 'items' });
  const rows = {};
  for (const item of fam.items) {
    const row = el('tr', { dataset: { item: item.name } });
    // A range breaks only around its "to": each bound stays whole ("-600 dB").
    const range = item.range ? item.range.split(' to ').map((b) => b.replace(/ /g, '\u00a0')).join(' to ')
      : item.control === 'choice' ? item.choices.length + ' choices' : '';
    row.append(el('td', { class: 'name', title: item.description }, item.label),
               el('td', {}, control(item, row)),
               el('td', { class: 'unit' }, item.unit),
               el('td', { class: 'range' }, range),
               el('td', { class: 'note' }));
    if (item.read_on_request || (item.readable && item.control === 'action')) {
      row.children[1].append(' ', el('button', { class: 'small', onclick: () => readOne(row, item) }, 'read'));
    }
    rows[item.name] = row;
    table.append(row);
  }
  section.append(table);
  if (id === 'list') section.append(listView());
  currentRows = rows;
  await refreshValues();
  if (id === 'list') await loadList();
  if (current === id) section.dataset.loaded = id;
  updated();
}

// The values of the family shown, read again; notes stay.
async function refreshValues() {
  const fam = model.families.find((f) => f.id === current);
  const rows = currentRows;  // another family may be shown when the reply comes: these rows stay its own
  try {
    const r = await api('GET', 'values?family=' + fam.id);
    if (rows !== currentRows) return;
    for (const item of fam.items) {
      const row = rows[item.name];
      if (r.values[item.name]) showValue(row, item, r.values[item.name]);
      if (r.failures[item.name]) note(row, r.failures[item.name], 'bad');
    }
  } catch (e) { say(e.message); }
  updated();
}

// ---- the list sweep ----

function listView() {
  return el('div', { class: 'list' },
    el('div', {}, el('h3', {}, 'Points'), el('div', { class: 'scroll' }, el('table', { id: 'listTable' }))),
    el('div', {}, el('h3', {}, 'Power against frequency'), el('div', { id: 'listPlot' })),
    el('div', {}, el('h3', {}, 'Send a list'),
      el('textarea', { id: 'listText', placeholder: 'frequency, power, dwell per line: 1 GHz, -10 dBm, 1 ms' }),
      el('div', {}, el('button', { onclick: sendList }, 'Send list'))));
}

const fmtFreq = (hz) => hz >= 1e9 ? +(hz / 1e9).toPrecision(9) + ' GHz' : hz >= 1e6 ? +(hz / 1e6).toPrecision(9) + ' MHz'
  : hz >= 1e3 ? +(hz / 1e3).toPrecision(9) + ' kHz' : hz + ' Hz';
const fmtTime = (ns) => ns >= 1e9 ? +(ns / 1e9).toPrecision(9) + ' s' : ns >= 1e6 ? +(ns / 1e6).toPrecision(9) + ' ms'
  : ns >= 1e3 ? +(ns / 1e3).toPrecision(9) + ' us' : ns + ' ns';

async function loadList() {
  let l;
  try { l = await api('GET', 'list'); } catch (e) { say('list: ' + e.message); return; }
  const n = Math.max(l.frequency.length, l.power.length, l.dwell.length);
  const table = $('listTable');
  table.replaceChildren(el('tr', {}, el('th', {}, '#'), el('th', {}, 'frequency'), el('th', {}, 'power'), el('th', {}, 'dwell')));
  const lines = [];
  for (let i = 0; i < n; i++) {
    const f = l.frequency[i], p = l.power[i], d = l.dwell[i];
    table.append(el('tr', {}, el('td', {}, i + 1), el('td', {}, f == null ? '-' : fmtFreq(f)),
                    el('td', {}, p == null ? '-' : p + ' dBm'), el('td', {}, d == null ? '-' : fmtTime(d))));
    if (f != null && p != null && d != null) lines.push(fmtFreq(f) + ', ' + p + ' dBm, ' + fmtTime(d));
  }
  if (!$('listText').value) $('listText').value = lines.join('\n');
  plot($('listPlot'), l.frequency, l.power);
  updated();
}

// An SVG of power against frequency, drawn here into `container`.
function plot(container, freqs, powers) {
  const NS = 'http://www.w3.org/2000/svg';
  const W = 420, H = 240, R = 12, T = 12, B = 34;
  let L = 56;
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('class', 'plot');
  svg.setAttribute('width', W);
  svg.setAttribute('height', H);
  svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
  container.replaceChildren(svg);  // shown, so that its texts can be measured
  const add = (tag, attrs, text) => {
    const e = document.createElementNS(NS, tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    svg.append(e);
    return e;
  };
  const pts = [];
  for (let i = 0; i < Math.min(freqs.length, powers.length); i++) {
    if (freqs[i] != null && powers[i] != null) pts.push([freqs[i], powers[i]]);
  }
  const axes = () => {
    add('line', { class: 'axis', x1: L, y1: H - B, x2: W - R, y2: H - B });
    add('line', { class: 'axis', x1: L, y1: T, x2: L, y2: H - B });
  };
  if (pts.length === 0) {
    axes();
    add('text', { x: W / 2, y: H / 2, 'text-anchor': 'middle' }, 'no list points');
    return svg;
  }
  let [fMin, fMax] = [Math.min(...pts.map((p) => p[0])), Math.max(...pts.map((p) => p[0]))];
  let [pMin, pMax] = [Math.min(...pts.map((p) => p[1])), Math.max(...pts.map((p) => p[1]))];
  if (fMax === fMin) { fMin -= 1; fMax += 1; }
  if (pMax === pMin) { pMin -= 1; pMax += 1; }
  // The power axis leaves room for its longest label, sign and all ("-127.5 dBm").
  const labels = [pMax + ' dBm', pMin + ' dBm'];
  const widths = labels.map((t) => {
    const e = add('text', { x: 0, y: -H }, t);
    const w = e.getComputedTextLength() || t.length * 7;  // 0 where nothing is laid out
    e.remove();
    return w;
  });
  L = Math.max(L, Math.ceil(Math.max(...widths)) + 10);
  axes();
  // A margin inside the axes, so the end points are not drawn on them.
  const x = (f) => L + 8 + (f - fMin) / (fMax - fMin) * (W - L - R - 16);
  const y = (p) => H - B - 8 - (p - pMin) / (pMax - pMin) * (H - T - B - 16);
  add('polyline', { class: 'trace', points: pts.map((p) => x(p[0]).toFixed(1) + ',' + y(p[1]).toFixed(1)).join(' ') });
  if (pts.length <= 200) for (const p of pts) add('circle', { class: 'point', cx: x(p[0]), cy: y(p[1]), r: 3 });
  add('text', { x: x(fMin), y: H - B + 16, 'text-anchor': 'start' }, fmtFreq(fMin));
  add('text', { x: x(fMax), y: H - B + 16, 'text-anchor': 'end' }, fmtFreq(fMax));
  add('text', { x: (L + W - R) / 2, y: H - 4, 'text-anchor': 'middle' }, 'frequency');
  add('text', { x: L - 4, y: y(pMax) + 4, 'text-anchor': 'end' }, labels[0]);
  add('text', { x: L - 4, y: y(pMin) + 4, 'text-anchor': 'end' }, labels[1]);
  return svg;
}

async function sendList() {
  const rows = $('listText').value.split('\n').map((s) => s.trim()).filter((s) => s && !s.startsWith('#'));
  const cols = { frequency: [], power: [], dwell: [] };
  for (const r of rows) {
    const [f, p, d] = r.split(',').map((s) => (s || '').trim());
    cols.frequency.push(f); cols.power.push(p); cols.dwell.push(d);
  }
  try {
    const r = await api('POST', 'list', cols);
    say(r.points + ' list points sent', true);
    $('listText').value = '';
    // The list and its point counts as the instrument now holds them.
    if (current === 'list') await refreshValues();
    await loadList();
  } catch (e) { say('list: ' + e.message); }
  updated();
}

// ---- status, RF, errors ----

let polling = false;
async function poll() {
  if (polling) return;
  polling = true;
  try {
    const s = await api('GET', 'status');
    $('link').textContent = 'live';
    $('link').className = 'link';
    for (const [id, label] of [['rf', 'RF'], ['mod', 'MOD']]) {
      $(id).textContent = label + (s[id] ? ' ON' : ' OFF');
      $(id).classList.toggle('on', s[id]);
      $(id).dataset.on = s[id] ? '1' : '0';
    }
    const regs = $('registers');
    regs.replaceChildren();
    for (const r of s.registers) {
      const bits = r.bits.join(', ') + ('seen' in r && r.seen !== r.value ? ' (seen: ' + r.seen_bits.join(', ') + ')' : '');
      regs.append(el('tr', {}, el('td', {}, r.name), el('td', { class: 'v' }, r.value), el('td', { class: 'b' }, bits || '-')));
    }
    const list = $('errors');
    list.replaceChildren();
    if (s.errors.length === 0) list.append(el('li', { class: 'none' }, 'no errors'));
    for (const e of s.errors) list.append(el('li', { value: e.seq }, e.text));
  } catch (e) {
    $('link').textContent = 'no answer: ' + e.message;
    $('link').className = 'link lost';
  } finally {
    polling = false;
    updated();
  }
}

async function toggleOutput(id, stem) {
  try {
    await api('POST', 'set', { name: stem, value: $(id).dataset.on !== '1' });
  } catch (e) { say(stem + ': ' + e.message); }
  await poll();
  if (current === 'power') refreshValues();
}

// ---- settings files ----

let lastSnapshot = null;
async function snapshot() {
  try {
    const blob = await api('GET', 'settings/snapshot', undefined, 'blob');
    const a = el('a', { href: URL.createObjectURL(blob), download: 'zq5082-settings.ini' });
    document.body.append(a);
    a.click();
    a.remove();
    // The download has its bytes by the next snapshot: the older one's are let go then.
    if (lastSnapshot) URL.revokeObjectURL(lastSnapshot);
    lastSnapshot = a.href;
    say('settings saved as zq5082-settings.ini', true);
  } catch (e) { say('snapshot: ' + e.message); }
  updated();
}

async function sendFile(input, path) {
  const file = input.files[0];
  input.value = '';
  if (!file) return;
  const out = $('fileResult');
  out.textContent = path + ' ' + file.name + '…';
  try {
    const r = await api('POST', 'settings/' + path, await file.arrayBuffer(), true);
    if (path === 'apply') {
      out.textContent = file.name + ' applied';
      if (current) refreshValues();
    } else if (r.equal) {
      out.textContent = 'the instrument matches ' + file.name;
    } else {
      const t = el('table', {}, el('tr', {}, el('th', {}, 'setting'), el('th', {}, 'file'), el('th', {}, 'instrument')));
      for (const d of r.differences) {
        t.append(el('tr', {}, el('td', {}, d.name), el('td', {}, d.file + ' ' + d.unit), el('td', {}, d.instrument + ' ' + d.unit)));
      }
      out.replaceChildren(el('div', {}, r.differences.length + ' difference(s) from ' + file.name), t);
    }
  } catch (e) {
    out.textContent = path + ' ' + file.name + ': ' + e.message;
    if (e.data && e.data.instrument_errors) out.append(el('div', {}, e.data.instrument_errors.join('; ')));
  }
  updated();
  poll();
}

async function start() {
  try {
    model = await api('GET', 'model');
  } catch (e) {
    say('The panel did not answer: ' + e.message);
    return;
  }
  $('idn').textContent = model.idn || '';
  const nav = $('families');
  for (const f of model.families) {
    nav.append(el('button', { dataset: { id: f.id }, onclick: () => showFamily(f.id) }, f.title));
  }
  $('rf').addEventListener('click', () => toggleOutput('rf', 'OutpStat'));
  $('mod').addEventListener('click', () => toggleOutput('mod', 'OutpModStat'));
  $('clear').addEventListener('click', async () => { await api('POST', 'status/clear', {}); poll(); });
  $('snapshot').addEventListener('click', snapshot);
  $('apply').addEventListener('change', (ev) => sendFile(ev.target, 'apply'));
  $('diff').addEventListener('change', (ev) => sendFile(ev.target, 'diff'));
  const wanted = (location.hash || '').slice(1);
  await showFamily(model.families.some((f) => f.id === wanted) ? wanted : model.families[0].id);
  await poll();
  setInterval(poll, POLL_MS);
  document.body.dataset.ready = '1';
}

start();
