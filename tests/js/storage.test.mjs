// File storage through the official client: upload, replace, the public address and refusals.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { client, createUser, skipWithoutBackend, tokenFor } from './support.mjs';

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
