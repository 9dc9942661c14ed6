// Record types contributed by modules. The registry is filled once at start-up and
// then sealed; single-type lookups work at any time, aggregate ones only after sealing.

import type { Rec, VaultState } from './types';

export type TypeKind = 'record' | 'page' | 'system';

export interface TypeDef {
  type: string;
  kind: TypeKind;
  /** Display title for a record without a `title` of its own. */
  title?: (rec: Rec, state: VaultState, today: string) => string;
  /** A refusal message, or null when the record may be deleted. */
  deletable?: (rec: Rec, state: VaultState) => string | null;
}

export interface Feature {
  id: string;
  depends: readonly string[];
  types: readonly TypeDef[];
}

export interface TypeRegistry {
  registerFeature(feature: Feature): void;
  sealRegistry(): void;
  typeDef(type: string): TypeDef | undefined;
  /** Every registered module in registration order; only after sealing. */
  features(): readonly Feature[];
  /** Every type definition in registration order; only after sealing. */
  allTypes(): readonly TypeDef[];
}

export function createTypeRegistry(): TypeRegistry {
  const features: Feature[] = [];
  const types = new Map<string, TypeDef>();
  let sealed = false;
  const requireSealed = () => {
    if (!sealed) throw new Error('registry: lookup before sealRegistry()');
  };
  return {
    registerFeature(feature) {
      if (sealed) throw new Error(`registry: sealed, "${feature.id}" comes too late`);
      if (features.some((f) => f.id === feature.id)) {
        throw new Error(`registry: feature "${feature.id}" defined twice`);
      }
      // Check every type first so a refused module leaves nothing half-registered.
      const own = new Set<string>();
      for (const def of feature.types) {
        if (types.has(def.type) || own.has(def.type)) {
          throw new Error(`registry: type "${def.type}" registered twice (${feature.id})`);
        }
        own.add(def.type);
      }
      features.push(feature);
      for (const def of feature.types) types.set(def.type, def);
    },
    sealRegistry() {
      sealed = true;
    },
    typeDef(type) {
      return types.get(type);
    },
    features() {
      requireSealed();
      return [...features];
    },
    allTypes() {
      requireSealed();
      return [...types.values()];
    },
  };
}

/** The item's display title: its note title, else its title, else empty. */
export function itemTitle(rec: Rec): string {
  const noteTitle = rec.body?.title;
  if (typeof noteTitle === 'string' && noteTitle) return noteTitle;
  return typeof rec.title === 'string' ? rec.title : '';
}

export const kernelFeature: Feature = {
  id: 'kernel',
  depends: [],
  types: [
    { type: 'item', kind: 'record', title: (rec) => itemTitle(rec), deletable: () => null },
    { type: 'folder', kind: 'system', title: (rec) => (typeof rec.dir === 'string' ? rec.dir : rec.slug) },
    {
      type: 'settings',
      kind: 'system',
      title: () => 'Settings',
      deletable: () => 'The settings record is part of every vault and cannot be deleted',
    },
  ],
};

export const peopleFeature: Feature = {
  id: 'people',
  depends: [],
  types: [{ type: 'person', kind: 'page' }],
};

/** The registry of this build: the kernel first, then the other modules, then sealed. */
export const registry: TypeRegistry = createTypeRegistry();
registry.registerFeature(kernelFeature);
registry.registerFeature(peopleFeature);
registry.sealRegistry();

export const registerFeature = (feature: Feature): void => registry.registerFeature(feature);
export const sealRegistry = (): void => registry.sealRegistry();
export const typeDef = (type: string): TypeDef | undefined => registry.typeDef(type);
