// File storage through the official client: upload, replace, the public address and refusals.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import { createHmac } from 'node:crypto';
import { client, createUser, env, skipWithoutBackend, tag, tokenFor } from './support.mjs';

const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0]), Buffer.alloc(4000, 7)]);

describe('file storage through @supabase/supabase-js', { skip: skipWithoutBackend }, () => {
  let me;
  let bucket;

  before(() => {
    me = createUser();
    bucket = client(tokenFor(me)).storage.from('user-assets');
  });

  test('upload bytes, then read them at the public address', async () => {
    const path = `${me}/items/42_${Date.now()}.png`;
    const { data, error } = await bucket.upload(path, png, { contentType: 'image/png', cacheControl: '3600', upsert: false });
    assert.equal(error, null);
    assert.equal(data.path, path);
    assert.equal(data.fullPath, `user-assets/${path}`);
    assert.ok(data.id);

    const { data: address } = bucket.getPublicUrl(path);
    assert.ok(address.publicUrl.includes(`/storage/v1/object/public/user-assets/${path}`));
    const read = await fetch(address.publicUrl); // no key: the address is public
    assert.equal(read.status, 200);
    assert.equal(read.headers.get('content-type'), 'image/png');
    assert.equal(read.headers.get('cache-control'), 'max-age=3600');
    assert.deepEqual(Buffer.from(await read.arrayBuffer()), png);

    const downloaded = await bucket.download(path);
    assert.equal(downloaded.error, null);
    assert.deepEqual(Buffer.from(await downloaded.data.arrayBuffer()), png);
  });

  test('a Blob goes as a form; a second upload is refused unless it replaces', async () => {
    const path = `${me}/signature/signature_${Date.now()}.webp`;
    const first = new Blob([Buffer.from('first version')], { type: 'image/webp' });
    const created = await bucket.upload(path, first);
    assert.equal(created.error, null);

    const duplicate = await bucket.upload(path, new Blob(['second'], { type: 'image/webp' }));
    assert.notEqual(duplicate.error, null);
    assert.equal(duplicate.error.statusCode, '409');

    const replaced = await bucket.upload(path, new Blob(['second'], { type: 'image/webp' }), { upsert: true });
    assert.equal(replaced.error, null);
    const updated = await bucket.update(path, Buffer.from('third'), { contentType: 'text/plain' });
    assert.equal(updated.error, null);

    const read = await fetch(bucket.getPublicUrl(path).data.publicUrl);
    assert.equal(await read.text(), 'third');
    assert.equal(read.headers.get('content-type'), 'text/plain');
  });

  test('names outside the caller\'s own prefixes are refused with the row-level security answer', async () => {
    const stranger = createUser();
    for (const path of [`${stranger}/hero/hero_1.png`, 'hero_1.png', `not-an-id/hero_1.png`]) {
      const { data, error } = await bucket.upload(path, png, { contentType: 'image/png' });
      assert.equal(data, null, path);
      assert.equal(error.statusCode, '403', path);
      assert.equal(error.message, 'new row violates row-level security policy', path);
    }
    const anonymous = await client().storage.from('user-assets').upload(`${me}/anon.png`, png);
    assert.equal(anonymous.error.statusCode, '403');
  });

  test('remove deletes the caller\'s objects and answers them', async () => {
    const path = `${me}/items/remove_${Date.now()}.png`;
    assert.equal((await bucket.upload(path, png, { contentType: 'image/png' })).error, null);
    const { data, error } = await bucket.remove([path]);
    assert.equal(error, null);
    assert.deepEqual(data.map((object) => object.name), [path]);
    assert.equal((await fetch(bucket.getPublicUrl(path).data.publicUrl)).status, 404);
  });

  test('a missing object answers 404 at its public address', async () => {
    const read = await fetch(bucket.getPublicUrl(`${me}/no-such-file.png`).data.publicUrl);
    assert.equal(read.status, 404);
    const body = await read.json();
    assert.equal(body.statusCode, '404');
  });
});

// The service key: a token of the service role signed with the server's secret.
function serviceClient() {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const body = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ role: 'service_role', iat: now, exp: now + 3600 })}`;
  const key = `${body}.${createHmac('sha256', env.secret).update(body).digest('base64url')}`;
  return createClient(env.url, key, { auth: { persistSession: false, autoRefreshToken: false } });
}

describe('listing, signed addresses, move, copy and buckets through @supabase/supabase-js', { skip: skipWithoutBackend }, () => {
  let me;
  let bucket;

  before(() => {
    me = createUser();
    bucket = client(tokenFor(me)).storage.from('user-assets');
  });

  test('list a folder with limit, offset, search and order', async () => {
    for (const name of ['photos/b.png', 'photos/a.png', 'photos/c.png', 'photos/old/d.png']) {
      assert.equal((await bucket.upload(`${me}/${name}`, png, { contentType: 'image/png' })).error, null);
    }
    const all = await bucket.list(`${me}/photos`);
    assert.equal(all.error, null);
    assert.deepEqual(all.data.map((entry) => entry.name), ['old', 'a.png', 'b.png', 'c.png']);
    assert.equal(all.data[0].id, null);
    assert.ok(all.data[1].id);
    const page = await bucket.list(`${me}/photos`, { limit: 2, offset: 1, sortBy: { column: 'name', order: 'desc' } });
    assert.deepEqual(page.data.map((entry) => entry.name), ['c.png', 'b.png']);
    const found = await bucket.list(`${me}/photos`, { search: 'B' });
    assert.deepEqual(found.data.map((entry) => entry.name), ['b.png']);
  });

  test('signed addresses open the object without a key until they expire', async () => {
    const path = `${me}/signed/${tag()}.png`;
    assert.equal((await bucket.upload(path, png, { contentType: 'image/png' })).error, null);
    const one = await bucket.createSignedUrl(path, 60);
    assert.equal(one.error, null);
    const read = await fetch(one.data.signedUrl);
    assert.equal(read.status, 200);
    assert.deepEqual(Buffer.from(await read.arrayBuffer()), png);

    const many = await bucket.createSignedUrls([path, `${me}/signed/missing.png`], 60);
    assert.equal(many.error, null);
    assert.equal((await fetch(many.data[0].signedUrl)).status, 200);
    assert.equal(many.data[1].signedUrl, null);
    assert.ok(many.data[1].error);

    const short = await bucket.createSignedUrl(path, 1);
    await new Promise((resolve) => setTimeout(resolve, 2100));
    assert.equal((await fetch(short.data.signedUrl)).status, 400);
  });

  test('move and copy', async () => {
    const from = `${me}/transfer/${tag()}.png`;
    assert.equal((await bucket.upload(from, png, { contentType: 'image/png' })).error, null);
    const copied = await bucket.copy(from, `${from}.copy`);
    assert.equal(copied.error, null);
    assert.equal(copied.data.path, `user-assets/${from}.copy`);
    const moved = await bucket.move(from, `${from}.moved`);
    assert.equal(moved.error, null);
    assert.equal((await fetch(bucket.getPublicUrl(from).data.publicUrl)).status, 404);
    assert.equal((await fetch(bucket.getPublicUrl(`${from}.moved`).data.publicUrl)).status, 200);
    const stolen = await bucket.move(`${from}.moved`, `${createUser()}/stolen.png`);
    assert.notEqual(stolen.error, null);
  });

  test('the service role keeps buckets; a user may not', async () => {
    const storage = serviceClient().storage;
    const id = `js-${tag()}`;
    const refused = await client(tokenFor(me)).storage.createBucket(id);
    assert.notEqual(refused.error, null);

    const created = await storage.createBucket(id, { public: false, fileSizeLimit: 1024, allowedMimeTypes: ['text/plain'] });
    assert.equal(created.error, null);
    assert.equal(created.data.name, id);
    const got = await storage.getBucket(id);
    assert.equal(got.error, null);
    assert.equal(got.data.file_size_limit, 1024);
    const listed = await storage.listBuckets();
    assert.ok(listed.data.some((entry) => entry.id === id));
    assert.equal((await storage.updateBucket(id, { public: true })).error, null);
    assert.equal((await storage.getBucket(id)).data.public, true);
    assert.equal((await storage.from(id).upload('a.txt', Buffer.from('hello'), { contentType: 'text/plain' })).error, null);
    assert.notEqual((await storage.deleteBucket(id)).error, null, 'a bucket with objects stays');
    assert.equal((await storage.emptyBucket(id)).error, null);
    assert.equal((await storage.deleteBucket(id)).error, null);
    assert.notEqual((await storage.getBucket(id)).error, null);
  });
});
