// The gateway's web console: one page, no build step. It follows /api/events
// (the site at most ten times a second, a minute of rates once a second),
// draws a card per reader and the latest tags, and sends each reader's
// commands to /api/readers/ID/command, the same commands as over MQTT.
'use strict';
(() => {
  const TEXT = {
    en: {
      title: 'Gateway console', token: 'Access token', useToken: 'Use', latestTags: 'Latest tags',
      filterTags: 'EPC or identity', time: 'Time', reader: 'Reader', antenna: 'Antenna', identity: 'GS1 identity',
      allReaders: 'All readers', live: 'live', reconnecting: 'reconnecting…', broker: 'MQTT broker',
      'connected': 'connected', 'not-answering': 'not answering', 'disconnected': 'disconnected',
      'stopped': 'stopped', since: (time, ago) => `since ${time} · ${ago} ago`, readers: 'readers',
      tagsPerS: 'tags/s', readsPerS: 'reads/s', reconnects: 'reconnects', outbox: 'outbox',
      dropped: 'dropped', start: 'Start', stop: 'Stop', settings: 'Settings', readSettings: 'Read settings',
      apply: 'Apply changes', noTags: 'No tags yet', shown: (n, all) => `${n} of ${all}`, ant: 'ant',
      messages: 'msgs', published: 'published', noChange: 'Nothing changed', sending: 'sending…',
      units: { s: 's', min: 'min', h: 'h', d: 'd' },
    },
    zh: {
      title: '网关控制台', token: '访问令牌', useToken: '使用', latestTags: '最新标签',
      filterTags: 'EPC 或标识', time: '时间', reader: '读写器', antenna: '天线', identity: 'GS1 标识',
      allReaders: '全部读写器', live: '实时', reconnecting: '正在重连…', broker: 'MQTT 服务器',
      'connected': '已连接', 'not-answering': '无响应', 'disconnected': '已断开', 'stopped': '已停止',
      since: (time, ago) => `自 ${time} 起 · ${ago}前`, readers: '个读写器', tagsPerS: '标签/秒',
      readsPerS: '读取/秒', reconnects: '重连', outbox: '待发送', dropped: '已丢弃', start: '开始',
      stop: '停止', settings: '设置', readSettings: '读取设置', apply: '应用更改', noTags: '暂无标签',
      shown: (n, all) => `${n} / ${all}`, ant: '天线', messages: '条', published: '已发布',
      noChange: '没有更改', sending: '发送中…', units: { s: '秒', min: '分钟', h: '小时', d: '天' },
    },
  };
  const ui = document.documentElement.dataset.ui === 'zh' ? 'zh' : 'en';
  const t = (key) => TEXT[ui][key] ?? TEXT.en[key] ?? key;
  const SVG = 'http://www.w3.org/2000/svg';
  const STATES = ['connected', 'not-answering', 'stopped', 'disconnected'];

  const view = {
    site: null,
    histories: new Map(), // reader id -> the latest minute of rates
    cards: new Map(),
    settingKeys: null,
    token: sessionStorage.getItem('korvan-token') || '',
    commands: 0,
    drawing: false,
  };

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function clock(iso) {
    const time = new Date(iso);
    return time.toLocaleTimeString(ui === 'zh' ? 'zh-CN' : 'en-GB', { hour12: false });
  }

  function ago(iso, nowIso) {
    const seconds = Math.max(0, (Date.parse(nowIso) - Date.parse(iso)) / 1000);
    const units = t('units');
    if (seconds < 90) return `${Math.round(seconds)} ${units.s}`;
    if (seconds < 5400) return `${Math.round(seconds / 60)} ${units.min}`;
    if (seconds < 129600) return `${Math.round(seconds / 3600)} ${units.h}`;
    return `${Math.round(seconds / 86400)} ${units.d}`;
  }

  function rate(value) {
    return value >= 100 ? Math.round(value).toLocaleString() : value.toFixed(1);
  }

  function bytes(value) {
    if (value < 1024) return `${value} B`;
    if (value < 1048576) return `${(value / 1024).toFixed(1)} KiB`;
    return `${(value / 1048576).toFixed(1)} MiB`;
  }

  function headers(extra) {
    const all = Object.assign({}, extra);
    if (view.token) all.Authorization = `Bearer ${view.token}`;
    return all;
  }

  function askForToken() {
    document.getElementById('token-form').hidden = false;
  }

  // A sparkline of one series, scaled to its own highest point.
  function sparkline(svg, series) {
    const points = series.length > 1 ? series : [series[0] || 0, series[0] || 0];
    const top = Math.max(1, ...points);
    const step = 60 / (points.length - 1);
    const line = points.map((v, i) => `${(i * step).toFixed(2)},${(25 - (v / top) * 23).toFixed(2)}`).join(' ');
    svg.querySelector('polyline').setAttribute('points', line);
    svg.querySelector('polygon').setAttribute('points', `0,26 ${line} 60,26`);
  }

  function newSparkline() {
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('class', 'spark');
    svg.setAttribute('viewBox', '0 0 60 26');
    svg.setAttribute('preserveAspectRatio', 'none');
    svg.appendChild(document.createElementNS(SVG, 'polygon'));
    svg.appendChild(document.createElementNS(SVG, 'polyline'));
    return svg;
  }

  function count(label, className) {
    const node = element('span', className);
    node.append(`${label} `);
    const value = element('b');
    node.appendChild(value);
    return { node, value };
  }

  function newCard(id) {
    const card = { id, antennas: new Map() };
    card.root = element('article', 'card');
    card.root.dataset.reader = id;
    const head = element('div', 'card-head');
    head.appendChild(element('h3', '', id));
    card.state = element('span', 'state');
    head.appendChild(card.state);
    card.where = element('div', 'where');
    card.proto = element('span', 'proto');
    card.address = element('span', 'address');
    card.since = element('span', 'since');
    card.where.append(card.proto, card.address, card.since);
    const rates = element('div', 'rates');
    const tagsRate = element('div', 'rate');
    card.tagsRate = element('b', 'tags-rate');
    tagsRate.append(card.tagsRate, element('span', '', t('tagsPerS')));
    const readsRate = element('div', 'rate');
    card.readsRate = element('b', 'reads-rate');
    readsRate.append(card.readsRate, element('span', '', t('readsPerS')));
    rates.append(tagsRate, readsRate);
    card.antennaList = element('div', 'antennas');
    const counts = element('div', 'counts');
    card.reconnects = count(t('reconnects'));
    card.outbox = count(t('outbox'));
    card.dropped = count(t('dropped'));
    counts.append(card.reconnects.node, card.outbox.node, card.dropped.node);
    const actions = element('div', 'actions');
    card.buttons = ['start', 'stop', 'settings'].map((action) => {
      const button = element('button', action === 'start' ? 'primary' : '', t(action));
      button.type = 'button';
      button.dataset.action = action;
      actions.appendChild(button);
      return button;
    });
    card.buttons[0].addEventListener('click', () => send(card, { command: 'start' }));
    card.buttons[1].addEventListener('click', () => send(card, { command: 'stop' }));
    card.buttons[2].addEventListener('click', () => toggleSettings(card));
    card.settings = element('div', 'settings');
    card.settings.hidden = true;
    card.answer = element('div', 'answer');
    card.answer.hidden = true;
    card.root.append(head, card.where, rates, card.antennaList, counts, actions, card.settings, card.answer);
    return card;
  }

  function drawAntennas(card, reader) {
    const history = view.histories.get(reader.id) || { reads_per_s_by_antenna: {} };
    const antennas = new Set([...Object.keys(reader.reads_per_antenna), ...Object.keys(history.reads_per_s_by_antenna)]);
    for (const antenna of [...antennas].sort((a, b) => a - b)) {
      let row = card.antennas.get(antenna);
      if (!row) {
        row = { root: element('div', 'antenna'), svg: newSparkline(), value: element('span', 'value') };
        row.root.dataset.antenna = antenna;
        row.root.append(element('span', 'label', `${t('ant')} ${antenna}`), row.svg, row.value);
        card.antennas.set(antenna, row);
        card.antennaList.appendChild(row.root);
      }
      row.value.textContent = rate(reader.reads_per_antenna[antenna] || 0);
      sparkline(row.svg, history.reads_per_s_by_antenna[antenna] || []);
    }
  }

  function drawCard(card, reader, now) {
    card.root.dataset.state = reader.state;
    card.state.dataset.state = reader.state;
    card.state.textContent = t(reader.state);
    card.proto.textContent = reader.protocol.toUpperCase();
    card.address.textContent = reader.address;
    card.since.textContent = t('since')(clock(reader.since), ago(reader.since, now));
    card.since.title = reader.since;
    card.tagsRate.textContent = rate(reader.tags_per_s);
    card.readsRate.textContent = rate(reader.reads_per_s);
    drawAntennas(card, reader);
    card.reconnects.value.textContent = reader.reconnects;
    card.outbox.value.textContent =
      `${reader.outbox_messages} ${t('messages')} · ${bytes(reader.outbox_memory_bytes + reader.outbox_spool_bytes)}`;
    card.dropped.value.textContent = reader.dropped;
    card.dropped.node.classList.toggle('bad', reader.dropped > 0);
  }

  function drawSummary(site) {
    const summary = document.getElementById('summary');
    summary.replaceChildren();
    const pill = (value, label, state) => {
      const node = element('div', 'pill');
      if (state) node.dataset.state = state;
      node.append(element('b', '', value), element('span', 'muted', label));
      summary.appendChild(node);
    };
    pill(site.readers.length, t('readers'));
    for (const state of STATES) {
      const readers = site.readers.filter((reader) => reader.state === state).length;
      if (readers > 0) pill(readers, t(state), state);
    }
    pill(rate(site.readers.reduce((sum, reader) => sum + reader.tags_per_s, 0)), t('tagsPerS'));
    pill(rate(site.readers.reduce((sum, reader) => sum + reader.reads_per_s, 0)), t('readsPerS'));
    pill(site.broker.published.toLocaleString(), t('published'));
  }

  function drawTags(site) {
    const select = document.getElementById('tag-reader');
    if (select.options.length !== site.readers.length + 1) {
      const chosen = select.value;
      select.replaceChildren(new Option(t('allReaders'), ''));
      for (const reader of site.readers) select.appendChild(new Option(reader.id, reader.id));
      select.value = chosen;
    }
    const wanted = select.value;
    const text = document.getElementById('tag-filter').value.trim().toUpperCase();
    const shown = site.tags.filter((tag) => (!wanted || tag.reader === wanted) &&
      (!text || tag.epc.includes(text) || (tag.identity || '').toUpperCase().includes(text)));
    const rows = document.getElementById('tag-rows');
    rows.replaceChildren();
    for (const tag of shown) {
      const row = element('tr');
      row.dataset.reader = tag.reader;
      row.append(element('td', '', clock(tag.time)), element('td', '', tag.reader), element('td', 'num', tag.antenna),
        element('td', 'num', tag.rssi), element('td', 'epc', tag.epc), element('td', 'identity', tag.identity || ''));
      rows.appendChild(row);
    }
    if (shown.length === 0) {
      const row = element('tr');
      const cell = element('td', 'empty', t('noTags'));
      cell.colSpan = 6;
      row.appendChild(cell);
      rows.appendChild(row);
    }
    document.getElementById('tag-count').textContent = t('shown')(shown.length, site.tags.length);
  }

  function draw() {
    view.drawing = false;
    const site = view.site;
    document.getElementById('site').textContent = `korvan-gateway ${site.version} · boot ${site.boot}`;
    const broker = document.getElementById('broker');
    broker.className = `broker ${site.broker.connected ? 'up' : 'down'}`;
    broker.dataset.state = site.broker.connected ? 'connected' : 'disconnected';
    document.getElementById('broker-text').textContent =
      `${t('broker')}: ${t(site.broker.connected ? 'connected' : 'disconnected')} · ${clock(site.broker.since)}`;
    drawSummary(site);
    const list = document.getElementById('readers');
    for (const reader of site.readers) {
      let card = view.cards.get(reader.id);
      if (!card) {
        card = newCard(reader.id);
        view.cards.set(reader.id, card);
        list.appendChild(card.root);
      }
      drawCard(card, reader, site.time);
    }
    drawTags(site);
  }

  function receive(site) {
    for (const reader of site.readers)
      if (reader.history) view.histories.set(reader.id, reader.history);
    view.site = site;
    if (!view.drawing) {
      view.drawing = true;
      requestAnimationFrame(draw);
    }
  }

  function setLive(live) {
    document.getElementById('live').className = `live ${live ? 'up' : 'down'}`;
    document.getElementById('live-text').textContent = t(live ? 'live' : 'reconnecting');
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // The event stream, read with fetch so that a token can go with it; started again when it breaks.
  async function follow() {
    for (;;) {
      try {
        const response = await fetch('/api/events', { headers: headers(), cache: 'no-store' });
        if (response.status === 401) askForToken();
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        setLive(true);
        const stream = response.body.getReader();
        const decoder = new TextDecoder();
        let buffer = '';
        for (;;) {
          const { value, done } = await stream.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          for (let end; (end = buffer.indexOf('\n\n')) >= 0;) {
            const data = buffer.slice(0, end).split('\n').filter((line) => line.startsWith('data:'))
              .map((line) => line.slice(5).trimStart()).join('\n');
            buffer = buffer.slice(end + 2);
            if (data) receive(JSON.parse(data));
          }
        }
      } catch (error) {
        // told by the indicator; tried again below
      }
      setLive(false);
      await sleep(1000);
    }
  }

  function showAnswer(card, what, answer) {
    card.answer.hidden = false;
    card.answer.className = `answer ${answer.ok ? 'ok' : 'error'}`;
    card.answer.dataset.ok = String(Boolean(answer.ok));
    card.answer.dataset.command = what;
    const detail = answer.ok ? JSON.stringify(answer.result) : answer.error;
    card.answer.textContent = `${answer.ok ? '✓' : '✗'} ${what} · ${clock(new Date().toISOString())}\n${detail}`;
  }

  // One command to one reader, as over MQTT; its answer is shown on the card.
  async function send(card, body) {
    const command = Object.assign({ id: `web-${++view.commands}` }, body);
    card.buttons.forEach((button) => { button.disabled = true; });
    card.answer.hidden = false;
    card.answer.className = 'answer';
    card.answer.textContent = t('sending');
    let answer;
    try {
      const response = await fetch(`/api/readers/${encodeURIComponent(card.id)}/command`, {
        method: 'POST', headers: headers({ 'Content-Type': 'application/json' }), body: JSON.stringify(command),
      });
      if (response.status === 401) askForToken();
      answer = await response.json().catch(() => ({ ok: false, error: `HTTP ${response.status}` }));
    } catch (error) {
      answer = { ok: false, error: String(error) };
    }
    card.buttons.forEach((button) => { button.disabled = false; });
    showAnswer(card, body.command, answer);
    return answer;
  }

  async function settingKeys() {
    if (!view.settingKeys) {
      const response = await fetch('/api/setting-keys', { headers: headers() });
      view.settingKeys = response.ok ? await response.json() : [];
    }
    return view.settingKeys;
  }

  async function readSettings(card) {
    const answer = await send(card, { command: 'config-get' });
    if (!answer.ok) return;
    const keys = await settingKeys();
    card.keys.replaceChildren();
    card.inputs = new Map();
    for (const { key, accepted } of keys) {
      if (!(key in answer.result)) continue;
      const label = element('label', '', key);
      const input = element('input');
      input.id = `${card.id}-${key}`;
      label.htmlFor = input.id;
      input.dataset.key = key;
      input.value = answer.result[key];
      input.dataset.was = input.value;
      input.title = accepted;
      input.addEventListener('input', () => input.classList.toggle('changed', input.value !== input.dataset.was));
      card.inputs.set(key, input);
      card.keys.append(label, input);
    }
  }

  async function applySettings(card) {
    const values = {};
    for (const [key, input] of card.inputs || [])
      if (input.value !== input.dataset.was) values[key] = input.value;
    if (Object.keys(values).length === 0) {
      showAnswer(card, 'config-set', { ok: false, error: t('noChange') });
      return;
    }
    const answer = await send(card, { command: 'config-set', values });
    if (!answer.ok) return;
    for (const key of Object.keys(values)) {
      const input = card.inputs.get(key);
      input.dataset.was = input.value;
      input.classList.remove('changed');
    }
  }

  function toggleSettings(card) {
    if (!card.keys) {
      const tools = element('div', 'actions');
      const read = element('button', '', t('readSettings'));
      read.type = 'button';
      read.dataset.action = 'read-settings';
      read.addEventListener('click', () => readSettings(card));
      const apply = element('button', 'primary', t('apply'));
      apply.type = 'button';
      apply.dataset.action = 'apply';
      apply.addEventListener('click', () => applySettings(card));
      tools.append(read, apply);
      card.keys = element('div', 'keys');
      card.settings.append(card.keys, tools);
      card.buttons.push(read, apply);
    }
    card.settings.hidden = !card.settings.hidden;
    if (!card.settings.hidden && card.keys.childElementCount === 0) readSettings(card);
  }

  function start() {
    for (const node of document.querySelectorAll('[data-text]')) node.textContent = t(node.dataset.text);
    for (const node of document.querySelectorAll('[data-placeholder]')) node.placeholder = t(node.dataset.placeholder);
    document.title = `${t('title')} · Korvan`;
    document.getElementById(`lang-${ui}`).classList.add('current');
    document.getElementById('token-form').addEventListener('submit', (event) => {
      event.preventDefault();
      view.token = document.getElementById('token').value.trim();
      sessionStorage.setItem('korvan-token', view.token);
      document.getElementById('token-form').hidden = true;
    });
    const redraw = () => { if (view.site) drawTags(view.site); };
    document.getElementById('tag-reader').addEventListener('change', redraw);
    document.getElementById('tag-filter').addEventListener('input', redraw);
    setLive(false);
    follow();
  }

  start();
})();
