// The export's failure as the dialog words it. The host reports a picture it could not decode or
// encode in one fixed shape, "<step> failed for asset <id> (<file name>): <cause>", since it does
// not know the interface language; that one is put in the user's words here, the codec's own
// cause kept as it came. Any other failure is shown as it came.
type Translate = (key: string, params: Record<string, string>) => string;

const ASSET_CODEC_FAILURE = /^((?:mobile |thumbnail )?resize\/encode) failed for asset [A-Za-z0-9._-]+ \((.*?)\): ([\s\S]*)$/;

const STEP_TEXT: Record<string, string> = {
  'resize/encode': 'export.assetPictureFailed',
  'mobile resize/encode': 'export.assetMobileFailed',
  'thumbnail resize/encode': 'export.assetThumbnailFailed',
};

export function exportFailureText(message: string, t: Translate): string {
  const m = ASSET_CODEC_FAILURE.exec(message);
  if (!m) return message;
  return t(STEP_TEXT[m[1]], { file: m[2], cause: m[3] });
}
