// Checks of values that come from outside the page (stored documents, native answers,
// the service) before anything relies on their members.

/** A JSON object: not null, not a list. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export type ShapeKind = 'text' | 'number' | 'boolean' | 'list' | 'object' | 'object or null';

/** What one member must be. Members that are absent pass unless they are required. */
export interface ShapeRule {
  key: string;
  kind: ShapeKind;
  required?: boolean;
  /** Rules for the members of an object, or for each element of a list of objects. */
  members?: readonly ShapeRule[];
}

export const textMember = (key: string, required = false): ShapeRule => ({ key, kind: 'text', required });
export const numberMember = (key: string): ShapeRule => ({ key, kind: 'number' });

/**
 * The first member that breaks the rules, by its path ("plans[0].cuts[2].quote"): either
 * missing while required, or present with a value of another kind (`expected`).
 */
export type ShapeProblem = { path: string; missing: true } | { path: string; missing: false; expected: ShapeKind };

function hasKind(value: unknown, kind: ShapeKind): boolean {
  switch (kind) {
    case 'text':
      return typeof value === 'string';
    case 'number':
      return typeof value === 'number' && Number.isFinite(value);
    case 'boolean':
      return typeof value === 'boolean';
    case 'list':
      return Array.isArray(value);
    case 'object':
      return isRecord(value);
    case 'object or null':
      return value === null || isRecord(value);
    default: {
      const unreachable: never = kind;
      return unreachable;
    }
  }
}

function problemIn(record: Record<string, unknown>, rules: readonly ShapeRule[], where: string): ShapeProblem | null {
  for (const rule of rules) {
    const path = where === '' ? rule.key : `${where}.${rule.key}`;
    const value = record[rule.key];
    if (value === undefined) {
      if (rule.required) return { path, missing: true };
      continue;
    }
    if (!hasKind(value, rule.kind)) return { path, missing: false, expected: rule.kind };
    if (!rule.members) continue;
    if (Array.isArray(value)) {
      for (const [index, element] of value.entries()) {
        const elementPath = `${path}[${index}]`;
        if (!isRecord(element)) return { path: elementPath, missing: false, expected: 'object' };
        const problem = problemIn(element, rule.members, elementPath);
        if (problem) return problem;
      }
    } else if (isRecord(value)) {
      const problem = problemIn(value, rule.members, path);
      if (problem) return problem;
    }
  }
  return null;
}

/** Null when the record keeps the rules; otherwise the first member that breaks them. */
export function shapeProblem(record: Record<string, unknown>, rules: readonly ShapeRule[]): ShapeProblem | null {
  return problemIn(record, rules, '');
}
