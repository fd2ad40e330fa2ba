export default {
  placeholder: {
    desktop: 'デスクトップ版で動作しています',
    browser: 'ブラウザー版で動作しています',
    hostAnswer: 'ホストの応答: {answer}',
    hostError: 'ホストの呼び出しに失敗しました: {error}',
  },
};
