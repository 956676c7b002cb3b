// Translation of the i1Pro3 library's statuses into the answer codes of the
// measuring program; shared by the hand-held and the table back-ends.
#pragma once

// 0 stays 0; a status the table does not know gives 99.
int TranslateI1Pro3Status(int status);
