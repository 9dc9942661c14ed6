import { describe, it } from 'vitest';
import { checkImageCase, IMAGE_CASES } from './sanitize-images.cases';

// Chromium's serialiser escapes more in attributes than jsdom's; both must agree with the output.
describe('sanitiser pictures in the real engine', () => {
  it.each(IMAGE_CASES)('$name', (imageCase) => checkImageCase(imageCase));
});
