// The guided-tour list as the dialog edits it: every operation gives a new list (the store writes
// it whole), and a narration is stored before the one it replaces is let go.
import { uid } from '../../project/ids';
import type { GuidedTour, TourSettings } from '../../project/types';
import { assetRef, parseAssetRef } from '../../stores/assets';

export interface GuidedTourStep {
  sceneId: string;
  durationSec?: number;
  caption?: string;
  narrationUrl?: string;
  [key: string]: unknown;
}

export interface EditedTour extends GuidedTour {
  name?: string;
  description?: string;
  onEnd?: 'stop' | 'loop';
  steps: GuidedTourStep[];
}

export const DEFAULT_STEP_SECONDS = 5;

export const newGuidedTourId = (): string => `gt_${uid()}`;

export const newGuidedTour = (name: string): EditedTour => ({ id: newGuidedTourId(), name, steps: [] });

export const newStep = (firstSceneId: string | undefined): GuidedTourStep => ({ sceneId: firstSceneId ?? '', durationSec: DEFAULT_STEP_SECONDS });

/** The tours of the settings, each with a step list. */
export function toursOf(settings: TourSettings): EditedTour[] {
  const list = Array.isArray(settings.guidedTours) ? settings.guidedTours : [];
  return list.map((t) => ({ ...t, steps: Array.isArray(t.steps) ? (t.steps as GuidedTourStep[]) : [] }));
}

/** What `guidedTours` is written as: the list, or nothing so that the key goes. */
export const storedTours = (list: EditedTour[]): EditedTour[] | undefined => (list.length > 0 ? list : undefined);

export function updateTour(list: EditedTour[], id: string, patch: Partial<EditedTour>): EditedTour[] {
  return list.map((t) => (t.id === id ? { ...t, ...patch } : t));
}

export const removeTour = (list: EditedTour[], id: string): EditedTour[] => list.filter((t) => t.id !== id);

/** The selection after deleting `removedId`: kept when another tour was selected, else the first left. */
export function selectionAfterRemove(remaining: EditedTour[], removedId: string, selectedId: string | null): string | null {
  if (selectedId !== removedId && remaining.some((t) => t.id === selectedId)) return selectedId;
  return remaining[0]?.id ?? null;
}

function withSteps(list: EditedTour[], id: string, fn: (steps: GuidedTourStep[]) => GuidedTourStep[]): EditedTour[] {
  return list.map((t) => (t.id === id ? { ...t, steps: fn(t.steps) } : t));
}

export const addStep = (list: EditedTour[], id: string, step: GuidedTourStep): EditedTour[] => withSteps(list, id, (s) => [...s, step]);

export const removeStep = (list: EditedTour[], id: string, index: number): EditedTour[] =>
  withSteps(list, id, (s) => s.filter((_, i) => i !== index));

export function updateStep(list: EditedTour[], id: string, index: number, patch: Partial<GuidedTourStep>): EditedTour[] {
  return withSteps(list, id, (s) => s.map((step, i) => (i === index ? { ...step, ...patch } : step)));
}

/** Swaps step `index` with its neighbour before (-1) or after (+1); a move past an end changes nothing. */
export function moveStep(list: EditedTour[], id: string, index: number, by: -1 | 1): EditedTour[] {
  const tour = list.find((t) => t.id === id);
  const to = index + by;
  if (!tour || index < 0 || index >= tour.steps.length || to < 0 || to >= tour.steps.length) return list;
  return withSteps(list, id, (s) => {
    const next = [...s];
    [next[index], next[to]] = [next[to], next[index]];
    return next;
  });
}

/** The asset ids of narrations that the steps hold as asset references. */
export function narrationAssetIds(steps: GuidedTourStep[]): string[] {
  const ids: string[] = [];
  for (const step of steps) {
    const id = typeof step.narrationUrl === 'string' ? parseAssetRef(step.narrationUrl) : null;
    if (id) ids.push(id);
  }
  return ids;
}

export interface NarrationStore {
  addFromFile(file: File, kind: string): Promise<{ id: string }>;
  remove(id: string): void;
}

/**
 * Stores a picked narration and only then lets go of the step's previous one; returns the new
 * reference. A failed store rejects and leaves the previous narration where it was.
 */
export async function storeNarration(assets: NarrationStore, file: File, previousUrl: string | undefined): Promise<string> {
  const record = await assets.addFromFile(file, 'media');
  const previous = typeof previousUrl === 'string' ? parseAssetRef(previousUrl) : null;
  if (previous && previous !== record.id) assets.remove(previous);
  return assetRef(record.id);
}
