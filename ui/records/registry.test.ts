import { describe, expect, it } from 'vitest';
import { createTypeRegistry, kernelFeature, peopleFeature, registry, typeDef } from './registry';

describe('type registry', () => {
  it('holds the kernel and people modules with their kinds, sealed', () => {
    expect(registry.features().map((f) => f.id)).toEqual(['kernel', 'people']);
    expect(registry.allTypes().map((t) => `${t.type}:${t.kind}`)).toEqual([
      'item:record',
      'folder:system',
      'settings:system',
      'person:page',
    ]);
    expect(typeDef('gadget')).toBeUndefined();
    expect(() => registry.registerFeature({ id: 'late', depends: [], types: [] })).toThrow(
      'registry: sealed, "late" comes too late',
    );
  });

  it('refuses a module twice and a type twice, naming the id and the second module', () => {
    const r = createTypeRegistry();
    r.registerFeature(kernelFeature);
    expect(() => r.registerFeature({ ...peopleFeature, id: 'kernel' })).toThrow(
      'registry: feature "kernel" defined twice',
    );
    expect(() =>
      r.registerFeature({ id: 'gadgets', depends: [], types: [{ type: 'folder', kind: 'record' }] }),
    ).toThrow('registry: type "folder" registered twice (gadgets)');
    // The refused module left nothing behind.
    r.registerFeature({ id: 'gadgets', depends: [], types: [{ type: 'gadget', kind: 'record' }] });
    expect(r.typeDef('gadget')?.kind).toBe('record');
  });

  it('answers single types before sealing but no aggregate lookups', () => {
    const r = createTypeRegistry();
    r.registerFeature(kernelFeature);
    expect(r.typeDef('item')?.kind).toBe('record');
    expect(() => r.allTypes()).toThrow('registry: lookup before sealRegistry()');
    expect(() => r.features()).toThrow('registry: lookup before sealRegistry()');
    r.sealRegistry();
    expect(r.features()).toHaveLength(1);
  });
});
