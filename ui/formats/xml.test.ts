// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { MSG } from './errors';
import { attr, first, parseXml } from './xml';

describe('XML parsing', () => {
  it.each([
    ['an entity declaration', '<!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>', MSG.xmlEntities],
    [
      'a parameter entity',
      '<!DOCTYPE a [<!ENTITY % p SYSTEM "file:///etc/passwd"> %p;]><a/>',
      MSG.xmlEntities,
    ],
    ['an internal subset without entities', '<!DOCTYPE a [<!ELEMENT a ANY>]><a/>', MSG.xmlEntities],
    ['a lower-case doctype with a subset', '<!doctype a [ ]><a/>', MSG.xmlEntities],
    ['an undeclared entity', '<a>&nbsp;</a>', MSG.xmlInvalid],
    ['mismatched tags', '<a><b></a>', MSG.xmlInvalid],
    ['an unterminated doctype', '<!DOCTYPE a SYSTEM "x"', MSG.xmlInvalid],
    ['plain text', 'just words', MSG.xmlInvalid],
  ])('refuses %s', (_name, text, message) => {
    expect(() => parseXml(text)).toThrow(message);
  });

  it('drops external document types and finds elements by local name in any namespace', () => {
    const doc = parseXml(
      '<?xml version="1.0"?><!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">' +
        '<x:root xmlns:x="urn:x" xmlns:l="http://www.w3.org/1999/xlink"><x:image l:href="#pic"/></x:root>',
    );
    const image = first(doc, 'image');
    expect(image && attr(image, 'href')).toBe('#pic');
  });

  it('strips a file packed with declarations in one pass', () => {
    const text = '<a>' + '<!DOCTYPE a SYSTEM "x">'.repeat(200_000) + '<b/></a>';
    expect(first(parseXml(text), 'b')).toBeDefined();
  });

  it('keeps a ">" inside a quoted doctype literal from ending it early', () => {
    expect(first(parseXml('<!DOCTYPE a SYSTEM "x>y"><a><b/></a>'), 'b')).toBeDefined();
  });
});
