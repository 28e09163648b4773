// vemo serve's viewer page in Debian's chromium: OpenSeadragon loads the Deep Zoom tiles, two
// zooms in bring the view to full size, and the canvas then shows what the library renders of
// that area (vemo render), within JPEG's error.
//   node viewer_test.mjs VEMO_EXE WORK_DIR
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

// Tolerance: the mean absolute difference per channel, and the share of channels off by more
// than 48, between the screenshot and the library's own rendering (JPEG quality 85 tiles).
const MAX_MEAN_DIFFERENCE = 4.0;
const MAX_FAR_SHARE = 0.02;
const WIDTH = 800, HEIGHT = 600;

const [vemo, work] = process.argv.slice(2);
mkdirSync(work, { recursive: true });
const image = join(work, 'browser.tif');
execFileSync(vemo, ['sample', '-o', image, '--size', '3000'], { stdio: 'ignore' });

const chromiumPath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'])
  .toString().trim();

// The server on a free port, read back from its first lines.
const server = spawn(vemo, ['serve', image, '--port', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
const base = await new Promise((resolve, reject) => {
  let text = '';
  server.stderr.on('data', (chunk) => {
    text += chunk;
    const m = text.match(/listening on (http:\/\/[^\s]+)/);
    if (m) resolve(m[1].replace(/\/$/, ''));
  });
  server.on('exit', (code) => reject(new Error(`vemo serve ended (${code}): ${text}`)));
  setTimeout(() => reject(new Error('vemo serve did not start')), 20000);
});

const browser = await chromium.launch({ executablePath: chromiumPath, headless: true });
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT }, deviceScaleFactor: 1 });
  await page.goto(`${base}/view/browser`);
  const fullyLoaded = () => page.waitForFunction(() => {
    const item = window.viewer && window.viewer.world.getItemAt(0);
    return item && item.getFullyLoaded();
  }, null, { timeout: 30000 });
  await fullyLoaded();

  // Two zooms in about the centre, then the nearest power of two at whole-pixel alignment, so the
  // tiles are drawn 1:1 and the area is a rectangle the library can render.
  const area = await page.evaluate(([w, h]) => {
    const vp = window.viewer.viewport;
    vp.zoomBy(2, null, true);
    vp.zoomBy(2, null, true);
    vp.applyConstraints(true);
    const item = window.viewer.world.getItemAt(0);
    const zoom = item.viewportToImageZoom(vp.getZoom(true));
    const level = Math.round(Math.log2(zoom));
    const scale = Math.pow(2, level);
    const bounds = item.viewportToImageRectangle(vp.getBoundsNoRotate(true));
    const x = Math.round(bounds.x), y = Math.round(bounds.y);
    const width = w / scale, height = h / scale;
    vp.fitBounds(item.imageToViewportRectangle(x, y, width, height), true);
    return { x, y, width, height, level: level <= 0 ? level : level + 1, zoom };
  }, [WIDTH, HEIGHT]);
  await fullyLoaded();
  const shot = await page.locator('#viewer canvas').first().screenshot();
  writeFileSync(join(work, 'screenshot.png'), shot);

  const reference = join(work, 'reference.png');
  execFileSync(vemo, ['render', image, '-o', reference, '--rect',
    `${area.x},${area.y},${area.width},${area.height}`, '--level', String(area.level)], { stdio: 'ignore' });

  const result = await page.evaluate(async ([a, b]) => {
    const pixels = async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const p = await pixels(a), q = await pixels(b);
    if (p.w !== q.w || p.h !== q.h) return { sizes: `${p.w}x${p.h} against ${q.w}x${q.h}` };
    let sum = 0, far = 0, n = 0;
    for (let i = 0; i < p.d.length; i += 4) {
      for (let k = 0; k < 3; ++k) {
        const d = Math.abs(p.d[i + k] - q.d[i + k]);
        sum += d;
        if (d > 48) ++far;
        ++n;
      }
    }
    return { mean: sum / n, farShare: far / n };
  }, [shot.toString('base64'), readFileSync(reference).toString('base64')]);

  console.log(`viewer test: area ${JSON.stringify(area)}: ${JSON.stringify(result)}`);
  if (result.sizes) {
    console.log(`viewer test: FAILED: the screenshot and the rendering differ in size: ${result.sizes}`);
    failed = true;
  } else if (result.mean > MAX_MEAN_DIFFERENCE || result.farShare > MAX_FAR_SHARE) {
    console.log(`viewer test: FAILED: mean difference ${result.mean.toFixed(2)} (at most ${MAX_MEAN_DIFFERENCE}),` +
      ` far share ${result.farShare.toFixed(4)} (at most ${MAX_FAR_SHARE})`);
    failed = true;
  }
} finally {
  await browser.close();
  server.kill('SIGINT');
}
console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
process.exit(failed ? 1 : 0);
