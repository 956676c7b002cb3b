// Translation of the i1iSis reader library's statuses into the answer codes
// of the measuring program.
#pragma once

// 0 stays 0; a status the table does not know gives 99.
int TranslateI1iSisStatus(int status);
