// Pictures from the phone go to the catalogue (POST to its pictures path,
// which the caller names), which answers the address to share. A phone's
// photo is made smaller first: the catalogue takes at most 8 MiB, and a room
// does not need 12 megapixels.
export const kMaxSide = 1600;
const kMaxUploadBytes = 8 << 20;

// The side lengths of a picture of `width` x `height` made to fit `maxSide`.
export function fitted(width, height, maxSide = kMaxSide) {
  const scale = Math.min(1, maxSide / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

async function shrink(file) {
  if (typeof createImageBitmap !== 'function' || file.type === 'image/gif') return file;
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    return file;
  }
  const size = fitted(bitmap.width, bitmap.height);
  if (size.width === bitmap.width && file.size <= kMaxUploadBytes / 4) {
    bitmap.close();
    return file;
  }
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  canvas.getContext('2d').drawImage(bitmap, 0, 0, size.width, size.height);
  bitmap.close();
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.86));
  return blob || file;
}

// Resolves to the shared picture's address; rejects with a reason to show.
export async function uploadPicture(file, endpoint) {
  const body = await shrink(file);
  if (body.size > kMaxUploadBytes) throw new Error('too large');
  const answer = await fetch(endpoint, {
    method: 'POST',
    body,
    headers: { 'Content-Type': body.type || 'application/octet-stream' },
  });
  const json = await answer.json().catch(() => ({}));
  if (!answer.ok || typeof json.url !== 'string') throw new Error(json.error || String(answer.status));
  return json.url;
}
