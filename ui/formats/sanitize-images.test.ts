// @vitest-environment jsdom
import { describe, it } from 'vitest';
import { checkImageCase, IMAGE_CASES } from './sanitize-images.cases';

describe('sanitiser pictures', () => {
  it.each(IMAGE_CASES)('$name', (imageCase) => checkImageCase(imageCase));
});
