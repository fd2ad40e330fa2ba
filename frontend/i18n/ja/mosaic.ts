// シーン設定のパノラマ補正とモザイクのパネルのテキスト。
export default {
  scene: {
    panoEditSection: 'パノラマ補正',
    panoEditHint: 'ロール／ピッチで画像の傾きを補正します。元の画像は変更されません。',
    panoRoll: 'ロール（水平回転）',
    panoPitch: 'ピッチ（上下の傾き）',
    panoReset: 'リセット',
    mosaicSection: 'モザイク範囲',
    mosaicNone: 'モザイク範囲はありません',
    mosaicAddHint: 'プレビュー上をドラッグして追加',
    mosaicKind: '種類',
    mosaicKindPixelate: 'モザイク',
    mosaicKindBlur: 'ぼかし',
    mosaicKindSolid: '塗りつぶし',
    mosaicStrength: '強さ',
    mosaicBlockPx: '(ブロックpx)',
    mosaicColor: '塗りの色',
  },
};
