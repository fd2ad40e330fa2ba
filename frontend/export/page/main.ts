// Entry of the exported page's start-up script. The page binds its inputs as `__TL360_PAGE__` in the
// function around this code; boot waits for the parsed document, asks for the password of a
// protected tour, then starts.
import type { TourData } from '../../runtime';
import type { LabelTable } from './context';
import { showPasswordPrompt, type EncryptedTour } from './unlock';
import { start } from './start';

interface PageInputs {
  tourData: unknown;
  pwLabels: LabelTable;
  passwordProtected: boolean;
  labels: LabelTable;
  floorPlanLabels: LabelTable;
  fileRequestLabels: LabelTable;
  precacheLabels: LabelTable;
  lang: string;
}

declare const __TL360_PAGE__: PageInputs;

const page = __TL360_PAGE__;
let TOUR_DATA: unknown = page.tourData;

function run(): void {
  start({
    data: TOUR_DATA as TourData,
    lang: page.lang,
    labels: page.labels,
    floorPlanLabels: page.floorPlanLabels,
    fileRequestLabels: page.fileRequestLabels,
    precacheLabels: page.precacheLabels,
  });
}

function boot(): void {
  const envelope = TOUR_DATA as Partial<EncryptedTour> | null;
  if (page.passwordProtected && envelope && typeof envelope === 'object' && envelope.encrypted) {
    void showPasswordPrompt(envelope as EncryptedTour, page.pwLabels).then((doc) => {
      TOUR_DATA = doc;
      try {
        run();
      } catch (err) {
        console.error('[tl360] boot after decrypt failed', err);
      }
    });
    return;
  }
  run();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot);
else boot();
