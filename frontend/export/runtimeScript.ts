// The exported page's start-up script as text: the built function expression of page/main.ts with
// its inputs bound as JSON literals in front of it. The tour document stays a placeholder that the
// writer of the page fills.
import variants from 'virtual:tl360-page-script';

export interface RuntimeScriptOptions {
  pwa?: { themeColor: string } | null;
  autoStart: boolean;
}

export interface RuntimeScriptInputs {
  pwLabelsJson: string;
  labelsJson: string;
  floorPlanLabelsJson: string;
  fileRequestLabelsJson: string;
  precacheLabelsJson: string;
  passwordProtected: boolean;
  lang: string;
}

/** JSON made safe for an inline script: no "<" (so no closing tag) and no line or paragraph separators. */
export function scriptJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
}

/** A label table's JSON as given, checked to be an object so it cannot carry code. */
function tableLiteral(json: string): string {
  const parsed: unknown = JSON.parse(json);
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('a label table must be a JSON object');
  return scriptJson(parsed);
}

export function buildRuntimeScript(options: RuntimeScriptOptions, inputs: RuntimeScriptInputs): string {
  const body = variants[`${options.pwa ? 'pwa' : 'web'}-${options.autoStart === false ? 'idle' : 'start'}`];
  return [
    '(function () {',
    '  var TOUR_DATA = {{TOUR_JSON}};',
    `  var PW_LABELS = ${tableLiteral(inputs.pwLabelsJson)};`,
    `  var PASSWORD_PROTECTED = ${inputs.passwordProtected ? 'true' : 'false'};`,
    `  var LABELS = ${tableLiteral(inputs.labelsJson)};`,
    `  var FP_LABELS = ${tableLiteral(inputs.floorPlanLabelsJson)};`,
    `  var FR_LABELS = ${tableLiteral(inputs.fileRequestLabelsJson)};`,
    `  var PC_LABELS = ${tableLiteral(inputs.precacheLabelsJson)};`,
    `  var __TL360_PAGE__ = { tourData: TOUR_DATA, pwLabels: PW_LABELS, passwordProtected: PASSWORD_PROTECTED, labels: LABELS,`,
    `    floorPlanLabels: FP_LABELS, fileRequestLabels: FR_LABELS, precacheLabels: PC_LABELS, lang: ${scriptJson(inputs.lang)} };`,
    `  ${body};`,
    '})();',
  ].join('\n');
}
