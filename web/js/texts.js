// Every text the page shows, in one place, as the desktop client words them
// where it has the same thing.
export const texts = Object.freeze({
  appTitle: 'Vinylo 点歌聊天室',
  joinHeading: '进入聊天室',
  joinHint: '起个昵称，选个头像，就能和大家一起聊天点歌',
  nickname: '昵称',
  nicknamePlaceholder: '你的名字',
  nicknameEmpty: '昵称不能为空！',
  join: '进入聊天室',
  avatar: '头像',
  uploadAvatar: '上传照片',
  myPhoto: '我的照片',
  uploading: '上传中...',
  uploadFailed: '上传失败！',

  chat: '聊天室',
  search: '在线点歌',
  requested: '已点歌曲',
  message: '消息',
  messagePlaceholder: '说点什么...',
  send: '发送信息',
  sendFailed: '发送失败！',
  newMessagesAfter: '条新消息',
  emoticons: '表情',
  sendPicture: '发送图片',
  closePicture: '关闭图片',
  viewPicture: '查看图片',
  coverSender: '系统机器人',

  searchField: '搜索',
  searchButton: '搜索',
  searchPlaceholder: '歌名、歌手或拼音首字母',
  emptySearchWords: '歌曲名称不能为空！',
  nothingFound: '没找到',
  loading: '加载中...',
  loadMore: '加载更多',
  pleaseWait: '请稍等...',
  foundBefore: '查询成功',
  foundAfter: '条数据',
  requestedBefore: '点播歌曲《',
  requestedAfter: '》成功！',
  requestFailed: '点播失败！',
  searchHint: '输入歌名、歌手，拼音或首字母也行，如 qt',

  queue: '播放队列',
  queueEmpty: '还没有人点歌，去在线点歌点一首吧',
  mySongs: '我点过的歌',
  mySongsEmpty: '你点过的歌会记在这里，点一下可以再点一次',
  requestAgain: '再点一次',
  requestedBy: '点播',

  nothingPlaying: '暂无播放',
  waitingFirst: '等待第一首点歌',
  cut: '切歌',
  cutFailed: '切歌失败！',
  voteToCut: (count, needed) => `投票切歌：已有 ${count} 票，${needed} 票切掉这首歌`,
  loadingSong: '加载中',
  paused: '已暂停',

  online: '在线',
  onlineUsers: '在线用户',
  close: '关闭',
  me: '我',

  connecting: '正在连接…',
  disconnected: '未连接，正在重连…',
  reconnectNow: '立即重连',
  kicked: '你已被移出聊天室',
  muted: '你被禁言了！',
  unmuted: '你被解封了！',
});

// "点播歌曲《" + title + "》成功！"
export function requestedText(title) {
  return texts.requestedBefore + title + texts.requestedAfter;
}

// "查询成功" + count + "条数据"
export function foundText(count) {
  return texts.foundBefore + count + texts.foundAfter;
}
