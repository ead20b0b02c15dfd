// Writes an HTML report with the kesto tool, opens it in headless Chromium
// and checks what a reader sees: every image loaded at the size the markup
// gives, the caption row above one row per record, the description lines
// with their alignment, and the Chinese text as written. Then the texts:
// markup in the table shows as text and runs nothing (or, with --markup,
// is markup), and every character, in GBK or not, reads back as itself, a
// C1 control as the replacement character.
// Saves screenshots.
//
//   node check_report.mjs KESTO TABLE.csv LINES.txt OUT_DIR
//
// Exits 77 (skipped) when Chromium or playwright-core is not installed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const SKIP = 77;
const [kesto, tablePath, linesPath, outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node check_report.mjs KESTO TABLE.csv LINES.txt OUT_DIR');
  process.exit(2);
}

// The ten images and their sizes, as the report's image table gives them.
const IMAGES = {
  'archcorn.gif': [9, 8], 'bot.gif': [1, 24], 'btailtop.gif': [40, 18], 'lend.gif': [10, 8],
  'dezuroda.duz': [320, 72], 'rend.gif': [8, 8], 'rhshadow.gif': [22, 1], 'seperator.gif': [6, 1],
  'space.gif': [1, 1], 'toparch.gif': [26, 16],
};
const TITLE = 'Kesto 浏览器报表';

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

// RFC 4180 records of a small UTF-8 file.
function parseCsv(text) {
  const records = [];
  let record = [], field = '', quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { record.push(field); field = ''; }
    else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') ++i;
      record.push(field); field = '';
      if (record.length > 1 || record[0] !== '') records.push(record);
      record = [];
    } else field += c;
  }
  if (field !== '' || record.length) { record.push(field); records.push(record); }
  return records;
}

// What a cell shows: trailing white space dropped, the filler for nothing.
const shown = (text) => text.replace(/\s+$/u, '') || '\u00a0';

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
}

// Runs kesto html and returns the report's path, or null after a failure.
function writeReport(dir, name, table, args) {
  fs.mkdirSync(dir, { recursive: true });
  const csv = path.join(dir, `${name}.csv`);
  fs.writeFileSync(csv, table);
  const report = path.join(dir, `${name}.htm`);
  const run = spawnSync(kesto, ['html', ...args, csv, report], { encoding: 'utf8',
    env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  check(run.status === 0 && run.stderr === '', `kesto html ${args.join(' ')}: ${run.status} ${run.stderr}`);
  return run.status === 0 ? report : null;
}

// Opens a report with scripts enabled, noting every dialog and every
// script that ran (a script in the table sets window.ran).
async function open(context, report) {
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  await page.goto(pathToFileURL(report).href, { waitUntil: 'load' });
  const seen = await page.evaluate(() => {
    const data = document.querySelector('table[border]:not([border="0"])');
    return {
      ran: window.ran || 0,
      title: document.title,
      banner: [...document.querySelectorAll('font[size="+2"]')].map((f) => f.textContent),
      lines: [...document.querySelectorAll('td[width="97%"] font[size="2"]')].map((f) => f.textContent),
      cells: data ? [...data.querySelectorAll('th, td')].map((c) => c.textContent) : [],
      italic: data ? data.querySelectorAll('i').length : 0,
      buttons: document.querySelectorAll('button').length,
    };
  });
  return { page, dialogs, seen };
}

// Hostile and ordinary text: escaped, it shows as it is and runs nothing;
// with --markup it is markup. Characters outside GBK (an emoji, Latin
// letters with marks that GBK lacks) show from their references in both.
async function checkTexts(context, dir) {
  const hostile = '<script>window.ran = (window.ran || 0) + 1; alert("ran")</script>';
  const cells = [['Name & <b>role</b>', 'Note'],
                 [hostile, 'real <button> elements, "quoted" & 5 > 3'],
                 ['<img src=x onerror="window.ran = 9">', '\u{1F600} \u0151 \u1EA0 \u5F20 &amp; 100% %s']];
  const csv = cells.map((r) => r.map((v) => `"${v.replace(/"/g, '""')}"`).join(',')).join('\n') + '\n';
  const title = 'Title <i>&</i> \u{1F600}';
  const line = 'Line <u>x</u> \u0151';
  const args = ['--title', title, '--line', 'align=left', '--line', line];

  const escaped = writeReport(dir, 'escaped', csv, args);
  if (escaped) {
    const { page, dialogs, seen } = await open(context, escaped);
    check(seen.ran === 0 && dialogs.length === 0, `escaped page ran a script (${seen.ran}, ${dialogs})`);
    check(seen.buttons === 0, `escaped page made ${seen.buttons} buttons`);
    check(seen.title === title, `escaped title ${JSON.stringify(seen.title)}`);
    check(seen.banner[0] === title, `escaped banner ${JSON.stringify(seen.banner)}`);
    check(JSON.stringify(seen.lines) === JSON.stringify([line]), `escaped lines ${JSON.stringify(seen.lines)}`);
    check(JSON.stringify(seen.cells) === JSON.stringify(cells.flat()), `escaped cells ${JSON.stringify(seen.cells)}`);
    await page.screenshot({ path: path.join(dir, 'escaped.png'), fullPage: true });
    await page.close();
  }
  const markup = writeReport(dir, 'markup', 'Code,Name\n001,"<i>\u0151</i> \u{1F600} &amp;"\n', ['--markup', ...args]);
  if (markup) {
    const { page, seen } = await open(context, markup);
    check(seen.italic === 1, `--markup: ${seen.italic} italic elements, not 1`);
    // The TITLE element holds text only; the banner holds markup.
    check(seen.title === title, `--markup title ${JSON.stringify(seen.title)}`);
    check(seen.banner[0] === 'Title & \u{1F600}', `--markup banner ${JSON.stringify(seen.banner)}`);
    check(JSON.stringify(seen.cells) === JSON.stringify(['Code', 'Name', '001', '\u0151 \u{1F600} &']),
          `--markup cells ${JSON.stringify(seen.cells)}`);
    check(JSON.stringify(seen.lines) === JSON.stringify(['Line x \u0151']), `--markup lines ${JSON.stringify(seen.lines)}`);
    await page.screenshot({ path: path.join(dir, 'markup.png'), fullPage: true });
    await page.close();
  }
}

// The C1 controls (U+0080 to U+009F), which no page can show: a browser
// reads their references as Windows-1252 characters ("&#x80;" as the euro
// sign), so the tool writes the replacement character, which the browser
// shows as itself, and warns once.
async function checkC1Controls(context, dir) {
  fs.mkdirSync(dir, { recursive: true });
  const controls = [];
  for (let cp = 0x80; cp <= 0x9F; ++cp) controls.push(String.fromCodePoint(cp));
  const csv = path.join(dir, 'c1.csv');
  fs.writeFileSync(csv, `Controls\n"a${controls.join('')}b"\n`);
  const report = path.join(dir, 'c1.htm');
  const run = spawnSync(kesto, ['html', '--title', `T\u0085`, csv, report], { encoding: 'utf8',
    env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  check(run.status === 0, `kesto html (C1 controls): ${run.status} ${run.stderr}`);
  check(run.stderr.split('\n').filter(Boolean).length === 1 && run.stderr.includes('33 C1 control characters'),
        `kesto html (C1 controls) warned: ${run.stderr}`);
  if (run.status !== 0) return;
  const { page, seen } = await open(context, report);
  const expected = `a${'\uFFFD'.repeat(controls.length)}b`;
  check(JSON.stringify(seen.cells) === JSON.stringify(['Controls', expected]),
        `C1 controls read back as ${JSON.stringify(seen.cells)}`);
  check(seen.title === 'T\uFFFD', `C1 control in the title read back as ${JSON.stringify(seen.title)}`);
  await page.close();
}

// Every character of every plane in a page read as gb2312: each one, in
// GBK or as a reference, reads back as itself. (Not the controls, which a
// page does not hold as text, nor the noncharacters.)
async function checkEveryCharacter(context, dir) {
  const chars = [];
  for (let cp = 0x20; cp <= 0x10FFFF; cp += cp < 0x30000 ? 1 : 0x1003) {
    if (cp >= 0x7F && cp <= 0x9F) continue;
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) === 0xFFFE) continue;
    chars.push(String.fromCodePoint(cp));
  }
  const cells = [];
  for (let i = 0; i < chars.length; i += 200) cells.push(`[${chars.slice(i, i + 200).join('')}]`);
  const csv = 'Characters\n' + cells.map((c) => `"${c.replace(/"/g, '""')}"`).join('\n') + '\n';
  const report = writeReport(dir, 'characters', csv, []);
  if (!report) return;
  const { page, seen } = await open(context, report);
  let wrong = 0, first = '';
  cells.forEach((cell, i) => {
    const got = seen.cells[i + 1] || '';
    if (got === cell) return;
    const a = [...cell], b = [...got];
    for (let k = 0; k < a.length; ++k) {
      if (a[k] !== b[k]) {
        ++wrong;
        if (!first) first = `U+${a[k].codePointAt(0).toString(16).toUpperCase()} read as ${JSON.stringify(b[k])}`;
        break;
      }
    }
  });
  check(seen.cells.length === cells.length + 1, `${seen.cells.length - 1} character cells, not ${cells.length}`);
  check(wrong === 0, `${wrong} character cells read back wrong; the first: ${first}`);
  console.log(`${chars.length} characters read back from the page`);
  await page.close();
}

async function main() {
  const chromiumPath = findOnPath(['chromium', 'chromium-browser']);
  if (!chromiumPath) {
    console.log('SKIP: no chromium on PATH (scripts/install-deps installs it)');
    return SKIP;
  }
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    console.log('SKIP: playwright-core is not installed (scripts/install-deps runs npm ci here)');
    return SKIP;
  }

  // A fresh folder: images already there would be left as they are.
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const report = path.join(outDir, 'report.htm');
  const run = spawnSync(kesto, ['html', '--title', TITLE, '--lines-file', linesPath, tablePath, report], {
    encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' },
  });
  if (run.status !== 0) {
    console.error(`kesto html failed (${run.status}): ${run.stderr}`);
    return 1;
  }
  check(run.stderr === '', `kesto html warned: ${run.stderr.trim()}`);

  const records = parseCsv(fs.readFileSync(tablePath, 'utf8'));
  const captions = records[0];
  const rows = records.slice(1);
  const lines = fs.readFileSync(linesPath, 'utf8').split('\n').filter((l, i, all) => i < all.length - 1 || l);

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    viewport: { width: 1000, height: 700 },
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(pathToFileURL(report).href, { waitUntil: 'load' });

    const seen = await page.evaluate(async (images) => {
      // Each of the ten files, loaded from the report's folder.
      const files = {};
      for (const name of Object.keys(images)) {
        const img = new Image();
        img.src = name;
        try {
          await img.decode();
          files[name] = [img.naturalWidth, img.naturalHeight];
        } catch {
          files[name] = null;
        }
      }
      const imgs = [...document.images].map((img) => ({
        src: img.getAttribute('src'),
        loaded: img.complete && img.naturalWidth > 0,
        width: img.getAttribute('width'),
        height: img.getAttribute('height'),
        box: [img.getBoundingClientRect().width, img.getBoundingClientRect().height],
      }));
      const data = document.querySelector('table[border]:not([border="0"])');
      const dataRows = data ? [...data.rows].map((tr) => ({
        tags: [...tr.cells].map((c) => c.tagName),
        texts: [...tr.cells].map((c) => c.textContent),
        top: tr.getBoundingClientRect().top,
        bottom: tr.getBoundingClientRect().bottom,
      })) : [];
      const description = [...document.querySelectorAll('td[width="97%"]')]
        .filter((td) => td.querySelector('font[size="2"]'))
        .map((td) => ({ align: td.getAttribute('align'), text: td.querySelector('font[size="2"]').textContent }));
      const banner = [...document.querySelectorAll('font[size="+2"]')].map((f) => f.textContent);
      return { charset: document.characterSet, title: document.title, files, imgs, dataRows, description, banner };
    }, IMAGES);

    check(seen.charset === 'GBK', `the page was read as ${seen.charset}, not as gb2312 (GBK)`);
    check(seen.title === TITLE, `title ${JSON.stringify(seen.title)}`);
    check(seen.banner.length === 1 && seen.banner[0] === TITLE, `banner ${JSON.stringify(seen.banner)}`);

    for (const [name, size] of Object.entries(IMAGES)) {
      const got = seen.files[name];
      check(got && got[0] === size[0] && got[1] === size[1], `${name}: loaded as ${JSON.stringify(got)}, not ${size}`);
    }
    const named = new Set(Object.keys(IMAGES));
    let pictures = 0;
    const caseVariants = [];
    for (const img of seen.imgs) {
      if (!named.has(img.src)) {
        // The markup also says "Space.gif"; only a file system that ignores
        // case finds space.gif under that name.
        caseVariants.push(img.src);
        continue;
      }
      ++pictures;
      check(img.loaded, `<IMG src=${img.src}> did not load`);
      const [w, h] = img.box;
      if (img.height !== null) check(h === Number(img.height), `<IMG src=${img.src}> is ${h} high, not ${img.height}`);
      if (img.width !== null) check(w === Number(img.width), `<IMG src=${img.src}> is ${w} wide, not ${img.width}`);
    }
    const markup = (fs.readFileSync(report, 'latin1').match(/<IMG /g) || []).length;
    check(seen.imgs.length === markup, `${seen.imgs.length} pictures in the page, but ${markup} in its markup`);

    check(seen.dataRows.length === 1 + rows.length,
          `the data table has ${seen.dataRows.length} rows, not ${1 + rows.length}`);
    if (seen.dataRows.length) {
      const head = seen.dataRows[0];
      check(head.tags.every((t) => t === 'TH'), `caption row cells ${head.tags}`);
      check(JSON.stringify(head.texts) === JSON.stringify(captions.map(shown)), `captions ${JSON.stringify(head.texts)}`);
      rows.forEach((record, r) => {
        const row = seen.dataRows[r + 1];
        if (!row) return;
        check(row.tags.every((t) => t === 'TD'), `row ${r + 1} cells ${row.tags}`);
        check(JSON.stringify(row.texts) === JSON.stringify(record.map(shown)), `row ${r + 1}: ${JSON.stringify(row.texts)}`);
        check(row.top >= seen.dataRows[0].bottom, `row ${r + 1} is not below the captions`);
        if (r > 0) check(row.top >= seen.dataRows[r].bottom, `row ${r + 1} is not below row ${r}`);
      });
    }

    // Lines and directives: a directive shows nothing and aligns what follows.
    const expected = [];
    let align = 'right';
    for (const line of lines) {
      const item = shown(line);
      if (item.toLowerCase() === 'align=left') align = 'left';
      else if (item.toLowerCase() === 'align=right') align = 'right';
      else expected.push({ align, text: item });
    }
    check(JSON.stringify(seen.description) === JSON.stringify(expected),
          `description lines ${JSON.stringify(seen.description)}`);

    const shot = path.join(outDir, 'report.png');
    await page.screenshot({ path: shot, fullPage: true });
    console.log(`screenshot: ${shot}`);

    await checkTexts(context, path.join(outDir, 'texts'));
    await checkEveryCharacter(context, path.join(outDir, 'characters'));
    await checkC1Controls(context, path.join(outDir, 'controls'));
    if (caseVariants.length) {
      console.log(`note: ${caseVariants.length} pictures name ${[...new Set(caseVariants)].join(', ')}` +
                  `, which ${fs.existsSync(path.join(outDir, 'Space.gif')) ? 'exists' : 'this file system does not find'}`);
    }
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }

  for (const f of failures) console.error(`FAIL: ${f}`);
  console.log(failures.length ? `${failures.length} checks failed` : 'all checks passed');
  return failures.length ? 1 : 0;
}

main().then((code) => process.exit(code), (error) => {
  console.error(error);
  process.exit(1);
});
