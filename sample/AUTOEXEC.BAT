@ECHO OFF
REM อออ Start-up of the office PC อออ
PROMPT $P$G
PATH C:\DOS;C:\UTIL;C:\BATCH
SET TEMP=C:\TEMP
SET DIRCMD=/O /P
C:\UTIL\KEYB US
ECHO Systme prt.
