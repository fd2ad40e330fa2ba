// The cards of the hotspot type dialog: value, texts, icon markup in a 40 × 40 box, colours.
import { SHAPE_PATHS } from '../../../runtime';
import type { NewHotspotType } from './placement';

export const LABEL_SVG =
  '<rect x="4" y="14" width="32" height="12" rx="3" fill="none" stroke="currentColor" stroke-width="2.2"/>' +
  '<line x1="8" y1="20" x2="32" y2="20" stroke="currentColor" stroke-width="1.5" opacity="0.5"/>';

export interface HotspotTypeCard {
  value: NewHotspotType;
  nameKey: string;
  descriptionKey: string;
  icon: string;
  colour: string;
  soft: string;
}

export const HOTSPOT_TYPE_CARDS: readonly HotspotTypeCard[] = [
  { value: 'info', nameKey: 'hotspot.types.info', descriptionKey: 'hotspot.typeInfo', icon: SHAPE_PATHS.info, colour: '--hotspot-info', soft: '--hotspot-info-soft' },
  { value: 'nav', nameKey: 'hotspot.types.nav', descriptionKey: 'hotspot.typeNav', icon: SHAPE_PATHS.arrow, colour: '--hotspot-nav', soft: '--hotspot-nav-soft' },
  { value: 'url', nameKey: 'hotspot.types.url', descriptionKey: 'hotspot.typeUrl', icon: SHAPE_PATHS.link, colour: '--hotspot-url', soft: '--hotspot-url-soft' },
  { value: 'media', nameKey: 'hotspot.types.media', descriptionKey: 'hotspot.typeMedia', icon: SHAPE_PATHS.play, colour: '--hotspot-media', soft: '--hotspot-media-soft' },
  { value: 'label', nameKey: 'hotspot.types.label', descriptionKey: 'hotspot.typeLabelOverlay', icon: LABEL_SVG, colour: '--accent', soft: '--accent-soft' },
];
