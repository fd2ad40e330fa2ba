export default {
  placeholder: {
    desktop: 'Running in the desktop application',
    browser: 'Running in a browser',
    hostAnswer: 'Host answered: {answer}',
    hostError: 'Host call failed: {error}',
  },
};
