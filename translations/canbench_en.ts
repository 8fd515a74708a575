<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CANTool</name>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>帧类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>帧格式：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>协议：</source>
        <translation>Protocol:</translation>
    </message>
    <message>
        <source>波特率切换</source>
        <translation>Bit rate switch</translation>
    </message>
    <message>
        <source>发送通道：</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>帧ID(0x):</source>
        <translation>ID (0x):</translation>
    </message>
    <message>
        <source>发送周期（ms）:</source>
        <translation>Period (ms):</translation>
    </message>
    <message>
        <source>数据(0x):</source>
        <translation>Data (0x):</translation>
    </message>
    <message>
        <source>发送次数:</source>
        <translation>Count:</translation>
    </message>
    <message>
        <source>发送数据</source>
        <translation>Send data</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>设备类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source>设备索引：</source>
        <translation>Index:</translation>
    </message>
    <message>
        <source>数据域波特率：</source>
        <translation>Data bit rate:</translation>
    </message>
    <message>
        <source>打开设备</source>
        <translation>Open device</translation>
    </message>
    <message>
        <source>关闭设备</source>
        <translation>Close device</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>停止显示</source>
        <translation>Pause display</translation>
    </message>
    <message>
        <source>清空接收</source>
        <translation>Clear received</translation>
    </message>
    <message>
        <source>黑名单</source>
        <translation>Block list</translation>
    </message>
    <message>
        <source>白名单</source>
        <translation>Allow list</translation>
    </message>
    <message>
        <source>筛选帧ID</source>
        <translation>Filter frame IDs</translation>
    </message>
    <message>
        <source>复位计数</source>
        <translation>Reset counters</translation>
    </message>
    <message>
        <source>设备%1</source>
        <translation>Device %1</translation>
    </message>
    <message>
        <source>数据帧</source>
        <translation>Data frame</translation>
    </message>
    <message>
        <source>远程帧</source>
        <translation>Remote frame</translation>
    </message>
    <message>
        <source>标准帧</source>
        <translation>Standard frame</translation>
    </message>
    <message>
        <source>扩展帧</source>
        <translation>Extended frame</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>CAN设备打开失败。
请确定设备类型和设备索引是否正确。</source>
        <translation>The CAN device could not be opened.
Check that the device type and the device index are right.</translation>
    </message>
    <message>
        <source>CAN设备关闭失败！</source>
        <translation>The CAN device could not be closed!</translation>
    </message>
    <message>
        <source>设备已开</source>
        <translation>Device open</translation>
    </message>
    <message>
        <source>接收：</source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>显示跟不上而丢弃的接收帧：</source>
        <translation>Received frames dropped because the display fell behind: </translation>
    </message>
    <message>
        <source>发送：</source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收速率：</source>
        <translation>Receive rate: </translation>
    </message>
    <message>
        <source>发送速率：</source>
        <translation>Send rate: </translation>
    </message>
    <message>
        <source>停止发送</source>
        <translation>Stop sending</translation>
    </message>
</context>
<context>
    <name>CanDBCWidget</name>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>字符编码</source>
        <translation>Text encoding</translation>
    </message>
    <message>
        <source>消息名</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>周期</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>周期发送</source>
        <translation>Periodic send</translation>
    </message>
    <message>
        <source>单次发送</source>
        <translation>Send once</translation>
    </message>
    <message>
        <source>文件更改</source>
        <translation>File changed</translation>
    </message>
    <message>
        <source>文件发生变化，是否刷新？</source>
        <translation>The file has changed. Reload it?</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>DBC文件加载失败：</source>
        <translation>The DBC file could not be loaded: </translation>
    </message>
    <message>
        <source>已跳过 %1 项</source>
        <translation>%1 items skipped</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>data-endian</source>
        <translation>Byte order</translation>
    </message>
    <message>
        <source>Transmitter</source>
        <translation>Transmitter</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>channel</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>once</source>
        <translation>Once</translation>
    </message>
</context>
<context>
    <name>CanMSWidget</name>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>CAN多发</source>
        <translation>CAN multi-frame send</translation>
    </message>
    <message>
        <source>数据(0x)</source>
        <translation>Data (0x)</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>周期</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>周期发送</source>
        <translation>Periodic send</translation>
    </message>
    <message>
        <source>单次发送</source>
        <translation>Send once</translation>
    </message>
    <message>
        <source>send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>once</source>
        <translation>Once</translation>
    </message>
</context>
<context>
    <name>EncodingDialog</name>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FrameRow</name>
    <message>
        <source>计数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Ch</translation>
    </message>
    <message>
        <source>接收/发送</source>
        <translation>Rx/Tx</translation>
    </message>
    <message>
        <source>协议</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>帧ID</source>
        <translation>Frame ID</translation>
    </message>
    <message>
        <source>帧格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>帧类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>CANFD 加速</source>
        <translation>CANFD BRS</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Tx</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Rx</translation>
    </message>
    <message>
        <source>扩展帧</source>
        <translation>Extended</translation>
    </message>
    <message>
        <source>标准帧</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>远程帧</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>数据帧</source>
        <translation>Data</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>车载CAN总线调试工具</source>
        <translation>Vehicle CAN Bus Workbench</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>CAN多发</source>
        <translation>CAN multi-frame send</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>记录窗口</source>
        <translation>Record window</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>User guide</translation>
    </message>
    <message>
        <source>请查看目录中的车载CAN总线调试工具使用说明文件。</source>
        <translation>See the Vehicle CAN Bus Workbench user guide in the installation folder.</translation>
    </message>
    <message>
        <source>更新程序</source>
        <translation>Updater</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>回放</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>信号曲线</source>
        <translation>Signal plot</translation>
    </message>
</context>
<context>
    <name>ManualSend</name>
    <message>
        <source>发送失败，扩展帧ID范围为0~0x1FFFFFFF！</source>
        <translation>Not sent: an extended frame ID ranges from 0 to 0x1FFFFFFF!</translation>
    </message>
    <message>
        <source>发送失败，标准帧ID范围为0~0x7FF！</source>
        <translation>Not sent: a standard frame ID ranges from 0 to 0x7FF!</translation>
    </message>
</context>
<context>
    <name>PlotCanvas</name>
    <message>
        <source>请在左侧选择要显示的信号</source>
        <translation>Pick the signals to show on the left</translation>
    </message>
</context>
<context>
    <name>ReplayPlayer</name>
    <message>
        <source>文件中没有可回放的帧。</source>
        <translation>The file holds no frame to replay.</translation>
    </message>
</context>
<context>
    <name>ReplayWindow</name>
    <message>
        <source>回放</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>candump 日志 (*.log)、ASC (*.asc)、文本 (*.txt) 或 CSV (*.csv)</source>
        <translation>candump log (*.log), ASC (*.asc), text (*.txt) or CSV (*.csv)</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>File:</translation>
    </message>
    <message>
        <source> 倍</source>
        <translation> ×</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>速度：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>不回放</source>
        <translation>Not played</translation>
    </message>
    <message>
        <source>记录的 CAN%1 →</source>
        <translation>Recorded CAN%1 →</translation>
    </message>
    <message>
        <source>通道：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>十六进制帧ID，以空格或逗号分隔；空为全部</source>
        <translation>Hexadecimal frame IDs, separated by spaces or commas; empty for all</translation>
    </message>
    <message>
        <source>只回放帧ID：</source>
        <translation>Only IDs:</translation>
    </message>
    <message>
        <source>开始回放</source>
        <translation>Start replay</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>打开记录文件</source>
        <translation>Open trace file</translation>
    </message>
    <message>
        <source>记录文件 (*.log *.asc *.txt *.csv);;所有文件 (*)</source>
        <translation>Trace files (*.log *.asc *.txt *.csv);;All files (*)</translation>
    </message>
    <message>
        <source>帧ID格式错误，请输入十六进制帧ID，以空格或逗号分隔。</source>
        <translation>Invalid frame ID. Enter hexadecimal frame IDs separated by spaces or commas.</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>位置：%1 秒  已发送：%2  未发送：%3  跳过的行：%4</source>
        <translation>Position: %1 s  Sent: %2  Not sent: %3  Skipped lines: %4</translation>
    </message>
    <message>
        <source>  第 %1 遍</source>
        <translation>  Pass %1</translation>
    </message>
    <message>
        <source>请先打开设备。</source>
        <translation>Open the device first.</translation>
    </message>
</context>
<context>
    <name>RowSending</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>发送周期无效，无法周期发送。
周期须为不小于1的整数（ms）。</source>
        <translation>The send period is not valid, so the frame cannot be sent periodically.
The period must be a whole number of at least 1 (ms).</translation>
    </message>
    <message>
        <source>CAN FD消息无法发送。
当前设备类型不支持CAN FD，请使用CAN FD设备。</source>
        <translation>The CAN FD message cannot be sent.
The open device type does not support CAN FD; use a CAN FD device.</translation>
    </message>
</context>
<context>
    <name>SCANTracingW</name>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>保存为文本</source>
        <translation>Save as text</translation>
    </message>
    <message>
        <source>保存为CSV</source>
        <translation>Save as CSV</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>缓存大小：</source>
        <translation>Cache:</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>清空缓存</source>
        <translation>Clear cache</translation>
    </message>
    <message>
        <source>保存文件</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>文件已存在，未保存！</source>
        <translation>The file already exists; not saved!</translation>
    </message>
    <message>
        <source>文件无法写入，未保存！</source>
        <translation>The file cannot be written; not saved!</translation>
    </message>
    <message>
        <source>保存为candump日志</source>
        <translation>Save as candump log</translation>
    </message>
    <message>
        <source>保存为ASC</source>
        <translation>Save as ASC</translation>
    </message>
    <message>
        <source>保存为BLF</source>
        <translation>Save as BLF</translation>
    </message>
    <message>
        <source>文本 (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>candump日志 (*.log)</source>
        <translation>candump log (*.log)</translation>
    </message>
    <message>
        <source>ASC (*.asc)</source>
        <translation>ASC (*.asc)</translation>
    </message>
    <message>
        <source>BLF (*.blf)</source>
        <translation>BLF (*.blf)</translation>
    </message>
</context>
<context>
    <name>SCanFilterWidget</name>
    <message>
        <source>黑名单</source>
        <translation>Block list</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>白名单</source>
        <translation>Allow list</translation>
    </message>
    <message>
        <source>过滤器</source>
        <translation>Filter</translation>
    </message>
</context>
<context>
    <name>SDBCSelectDialog</name>
    <message>
        <source>name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>CAN ID</source>
        <translation>CAN ID</translation>
    </message>
</context>
<context>
    <name>SDbcSigWidget</name>
    <message>
        <source>unsigned integer</source>
        <translation>unsigned integer</translation>
    </message>
    <message>
        <source>signed integer</source>
        <translation>signed integer</translation>
    </message>
    <message>
        <source>float</source>
        <translation>float</translation>
    </message>
    <message>
        <source>数据类型：</source>
        <translation>Data type: </translation>
    </message>
    <message>
        <source>协议类型：</source>
        <translation>Byte order: </translation>
    </message>
    <message>
        <source>起始位：</source>
        <translation>Start bit: </translation>
    </message>
    <message>
        <source>位长度：</source>
        <translation>Bit length: </translation>
    </message>
    <message>
        <source>分辨率：</source>
        <translation>Factor: </translation>
    </message>
    <message>
        <source>偏移量：</source>
        <translation>Offset: </translation>
    </message>
    <message>
        <source>描述：</source>
        <translation>Comment: </translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
</context>
<context>
    <name>SignalPlotWindow</name>
    <message>
        <source>信号曲线</source>
        <translation>Signal plot</translation>
    </message>
    <message>
        <source>按名称搜索信号</source>
        <translation>Search signals by name</translation>
    </message>
    <message>
        <source>添加曲线</source>
        <translation>Add plot</translation>
    </message>
    <message>
        <source>移除曲线</source>
        <translation>Remove plot</translation>
    </message>
    <message>
        <source>数据库信号：</source>
        <translation>Database signals:</translation>
    </message>
    <message>
        <source>已显示的曲线：</source>
        <translation>Plotted signals:</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清空曲线</source>
        <translation>Clear plots</translation>
    </message>
    <message>
        <source>导出图片</source>
        <translation>Export PNG</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>每条曲线点数：</source>
        <translation>Samples per signal:</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>信号 %1 无法解码，不能显示曲线。</source>
        <translation>Signal %1 cannot be decoded, so it cannot be plotted.</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
</context>
<context>
    <name>StatisticsModel</name>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>帧ID</source>
        <translation>Frame ID</translation>
    </message>
    <message>
        <source>帧数</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>平均周期(ms)</source>
        <translation>Mean (ms)</translation>
    </message>
    <message>
        <source>最小周期(ms)</source>
        <translation>Min (ms)</translation>
    </message>
    <message>
        <source>最大周期(ms)</source>
        <translation>Max (ms)</translation>
    </message>
    <message>
        <source>抖动(ms)</source>
        <translation>Jitter (ms)</translation>
    </message>
    <message>
        <source>最后时间</source>
        <translation>Last seen</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>帧率(帧/秒)</source>
        <translation>Frames/s</translation>
    </message>
</context>
<context>
    <name>StatisticsWindow</name>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>CAN%1 负载：%2% 峰值：%3%</source>
        <translation>CAN%1 load: %2% peak: %3%</translation>
    </message>
</context>
<context>
    <name>TraceFiles</name>
    <message>
        <source>无法读取文件：%1</source>
        <translation>Cannot read the file: %1</translation>
    </message>
    <message>
        <source>读取文件失败：%1</source>
        <translation>Reading the file failed: %1</translation>
    </message>
    <message>
        <source>不支持的文件类型：%1（支持 .log、.asc、.txt、.csv）</source>
        <translation>Unsupported file type: %1 (supported: .log, .asc, .txt, .csv)</translation>
    </message>
</context>
<context>
    <name>TraceLogWindow</name>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>candump 日志 (*.log)、ASC (*.asc) 或 BLF (*.blf)</source>
        <translation>candump log (*.log), ASC (*.asc) or BLF (*.blf)</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Start logging</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop logging</translation>
    </message>
    <message>
        <source>candump 日志 (*.log);;Vector ASC (*.asc);;BLF (*.blf)</source>
        <translation>candump log (*.log);;Vector ASC (*.asc);;BLF (*.blf)</translation>
    </message>
    <message>
        <source>请选择以 .log、.asc 或 .blf 结尾的文件。</source>
        <translation>Choose a file ending in .log, .asc or .blf.</translation>
    </message>
    <message>
        <source>%1
已写入：%2 帧，%3 字节    丢弃：%4 帧</source>
        <translation>%1
Written: %2 frames, %3 bytes    Dropped: %4 frames</translation>
    </message>
    <message>
        <source>正在记录</source>
        <translation>Logging</translation>
    </message>
    <message>
        <source>未在记录</source>
        <translation>Not logging</translation>
    </message>
</context>
<context>
    <name>TraceLogger</name>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>写入记录文件 %1 失败（%2），已停止记录。文件中已写入的帧保留。</source>
        <translation>Writing the log file %1 failed (%2); logging stopped. The frames already written stay in the file.</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>发现有新版本更新，是否更新。
当前版本：%1
新版本：%2</source>
        <translation>A new version is available. Update now?
Current version: %1
New version: %2</translation>
    </message>
    <message>
        <source>发现有新版本更新，请通过系统的软件包管理器安装。
当前版本：%1
新版本：%2</source>
        <translation>A new version is available; install it with the system&apos;s package manager.
Current version: %1
New version: %2</translation>
    </message>
    <message>
        <source>点击查看更新内容</source>
        <translation>Show what is new</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
</context>
<context>
    <name>UpdateSession</name>
    <message>
        <source>服务器校验文件缺少签名，已拒绝！</source>
        <translation>The server&apos;s manifest has no signature; refused!</translation>
    </message>
    <message>
        <source>服务器校验文件签名无效，已拒绝！</source>
        <translation>The server&apos;s manifest has an invalid signature; refused!</translation>
    </message>
    <message>
        <source>服务器校验文件缺少发布时间或有效期，已拒绝！</source>
        <translation>The server&apos;s manifest has no publication time or expiry; refused!</translation>
    </message>
    <message>
        <source>服务器校验文件比已接受的更旧，已拒绝！</source>
        <translation>The server&apos;s manifest is older than the one already accepted; refused!</translation>
    </message>
    <message>
        <source>服务器校验文件已过期，已拒绝！</source>
        <translation>The server&apos;s manifest has expired; refused!</translation>
    </message>
    <message>
        <source>本地更新文件不存在！</source>
        <translation>The local update manifest does not exist!</translation>
    </message>
    <message>
        <source>获取服务器校验...</source>
        <translation>Fetching the server&apos;s manifest...</translation>
    </message>
    <message>
        <source>获取服务器失败！尝试更换服务器...</source>
        <translation>The server could not be reached! Trying another server...</translation>
    </message>
    <message>
        <source>更换服务器...</source>
        <translation>Changing server...</translation>
    </message>
    <message>
        <source>获取服务器失败！结束。</source>
        <translation>The server could not be reached! Stopped.</translation>
    </message>
    <message>
        <source>连接服务器失败！</source>
        <translation>Could not connect to the server!</translation>
    </message>
    <message>
        <source>获取服务器校验文件成功！</source>
        <translation>The server&apos;s manifest was fetched!</translation>
    </message>
    <message>
        <source>更新校验错误！</source>
        <translation>The update check failed!</translation>
    </message>
    <message>
        <source>请确认更新！</source>
        <translation>Please confirm the update!</translation>
    </message>
    <message>
        <source>有效期至：</source>
        <translation>Valid until: </translation>
    </message>
    <message>
        <source>正在更新中...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>检查文件</source>
        <translation>Checking file</translation>
    </message>
    <message>
        <source>已经存在此文件！</source>
        <translation>This file is already up to date!</translation>
    </message>
    <message>
        <source>下载文件</source>
        <translation>Downloading file</translation>
    </message>
    <message>
        <source>本地文件路径：</source>
        <translation>Local file path: </translation>
    </message>
    <message>
        <source>下载成功！</source>
        <translation>Downloaded!</translation>
    </message>
    <message>
        <source>文件SHA-256校验失败！</source>
        <translation>The file failed its SHA-256 check!</translation>
    </message>
    <message>
        <source>下载失败！</source>
        <translation>Download failed!</translation>
    </message>
    <message>
        <source>下载文件失败！</source>
        <translation>Downloading the files failed!</translation>
    </message>
    <message>
        <source>更新完成！</source>
        <translation>Update complete!</translation>
    </message>
</context>
<context>
    <name>VexUpdateCheck</name>
    <message>
        <source>版本：%1
修改人：%2
出品方：%3</source>
        <translation>Version: %1
Modified by: %2
Publisher: %3</translation>
    </message>
    <message>
        <source>update error.</source>
        <translation>update error.</translation>
    </message>
    <message>
        <source>net error.</source>
        <translation>net error.</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>未找到更新程序！</source>
        <translation>The updater was not found!</translation>
    </message>
</context>
<context>
    <name>manifest</name>
    <message>
        <source>注意：此更新未经签名验证，无法确认其来源！</source>
        <translation>Note: this update is not signed, so its origin cannot be confirmed!</translation>
    </message>
</context>
</TS>
