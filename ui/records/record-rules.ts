// Field rules of each record type. A record is an open object: unlisted fields are
// kept, listed ones must hold. Violations come back as "path: message" texts.

import { REFERENCE_RE } from './ids';
import { typeDef } from './registry';

export const DAY_RE = /^\d{4}-\d{2}-\d{2}$/;
export const DATE_TIME_RE = /^\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2})?)?$/;
const HANDLE_RE = /^[a-z0-9][a-z0-9-]*$/;

type Obj = Record<string, unknown>;
type Rule = (value: unknown) => boolean;

const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const isRef: Rule = (v) => typeof v === 'string' && REFERENCE_RE.test(v);
const isText: Rule = (v) => typeof v === 'string';
const isBool: Rule = (v) => typeof v === 'boolean';
const isDateTime: Rule = (v) => typeof v === 'string' && DATE_TIME_RE.test(v);
const isTextList: Rule = (v) => Array.isArray(v) && v.every((x) => typeof x === 'string');
const isInt: Rule = (v) => Number.isSafeInteger(v);

class Violations {
  readonly list: string[] = [];
  check(ok: boolean, path: string, message: string): void {
    if (!ok) this.list.push(`${path}: ${message}`);
  }
  optional(record: Obj, key: string, path: string, rule: Rule, message: string): void {
    if (record[key] !== undefined) this.check(rule(record[key]), path, message);
  }
}

function commonRules(rec: Obj, v: Violations, item: boolean): void {
  v.check(isRef(rec.id), 'id', 'must be a record id');
  v.check(
    typeof rec.slug === 'string' && rec.slug.length >= 1 && rec.slug.length <= 200,
    'slug',
    'must be 1 to 200 characters',
  );
  if (item) {
    const t = rec.title;
    v.check(
      typeof t === 'string' && t.length >= 1 && t.length <= 2000,
      'title',
      'must be 1 to 2000 characters',
    );
  } else {
    const t = rec.title;
    v.check(
      t === null || (typeof t === 'string' && t.length <= 300),
      'title',
      'must be text of up to 300 characters or null',
    );
  }
  v.check(isTextList(rec.aliases), 'aliases', 'must be a list of texts');
  v.check(rec.archived === null || isDateTime(rec.archived), 'archived', 'must be a date-time or null');
  v.check(isDateTime(rec.created), 'created', 'must be a date-time');
  v.check(isText(rec.createdBy), 'createdBy', 'must be text');
  v.check(isDateTime(rec.updated), 'updated', 'must be a date-time');
  v.check(isText(rec.updatedBy), 'updatedBy', 'must be text');
  v.optional(rec, 'ids', 'ids', (x) => Array.isArray(x) && x.every(isRef), 'must be a list of record ids');
}

function itemRules(rec: Obj, v: Violations): void {
  if (rec.body === undefined) return;
  if (!isObj(rec.body)) {
    v.check(false, 'body', 'must be an object');
    return;
  }
  const body = rec.body;
  v.check(isRef(body.folder), 'body.folder', 'must be a record id');
  v.optional(body, 'date', 'body.date', (x) => typeof x === 'string' && DAY_RE.test(x), 'must be a day');
  v.optional(body, 'title', 'body.title', isText, 'must be text');
  v.optional(body, 'slug', 'body.slug', isText, 'must be text');
  v.optional(body, 'outside', 'body.outside', isBool, 'must be true or false');
  v.optional(body, 'properties', 'body.properties', Array.isArray, 'must be a list');
}

function folderRules(rec: Obj, v: Violations): void {
  v.check(rec.tree === 'notes' || rec.tree === 'wiki', 'tree', 'must be notes or wiki');
  v.check(rec.parent === null || isRef(rec.parent), 'parent', 'must be a record id or null');
  v.check(typeof rec.dir === 'string' && rec.dir.length > 0, 'dir', 'must be a non-empty name');
  v.check(isBool(rec.locked), 'locked', 'must be true or false');
  v.optional(rec, 'bind', 'bind', isRef, 'must be a record id');
  v.optional(rec, 'role', 'role', isText, 'must be text');
}

function personRules(rec: Obj, v: Violations): void {
  v.check(isRef(rec.folder), 'folder', 'must be a record id');
  v.check(
    typeof rec.handle === 'string' && HANDLE_RE.test(rec.handle),
    'handle',
    'must be lower-case letters, digits and dashes',
  );
  v.check(isTextList(rec.tags), 'tags', 'must be a list of texts');
  v.optional(rec, 'isYou', 'isYou', (x) => x === true, 'must be true when present');
}

const BUSINESS_FIELDS = [
  'name',
  'owner',
  'address',
  'email',
  'phone',
  'iban',
  'bic',
  'taxNo',
  'regNo',
] as const;

function settingsRules(rec: Obj, v: Violations): void {
  v.check(rec.id === 'settings:main', 'id', 'must be settings:main');
  if (rec.reminders !== undefined) {
    v.check(
      isObj(rec.reminders) && isBool(rec.reminders.lockScreenSafe),
      'reminders.lockScreenSafe',
      'must be true or false',
    );
  }
  if (!isObj(rec.business)) v.check(false, 'business', 'must be an object');
  else
    for (const key of BUSINESS_FIELDS) v.check(isText(rec.business[key]), `business.${key}`, 'must be text');
  v.check(isText(rec.vatNote), 'vatNote', 'must be text');
  v.check(isInt(rec.paymentTerms), 'paymentTerms', 'must be a whole number');
  if (!isObj(rec.ddv)) v.check(false, 'ddv', 'must be an object');
  else {
    v.check(isInt(rec.ddv.threshold), 'ddv.threshold', 'must be a whole number of cents');
    v.check(isBool(rec.ddv.countRent), 'ddv.countRent', 'must be true or false');
  }
  v.check(isTextList(rec.categories), 'categories', 'must be a list of texts');
}

const TYPE_RULES: Record<string, (rec: Obj, v: Violations) => void> = {
  item: itemRules,
  folder: folderRules,
  person: personRules,
  settings: settingsRules,
};

/**
 * The violation text for a record, or null when it is valid: "unknown type X", or
 * up to three "path: message" entries joined with "; ".
 */
export function recordViolation(rec: Obj): string | null {
  const type = String(rec.type);
  const rules = TYPE_RULES[type];
  if (!rules || !typeDef(type)) return `unknown type ${type}`;
  const v = new Violations();
  commonRules(rec, v, type === 'item');
  rules(rec, v);
  return v.list.length === 0 ? null : v.list.slice(0, 3).join('; ');
}
