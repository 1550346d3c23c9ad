// The teacher code prompt: a small modal in the page where the teacher types the
// code. The host alone checks it (`check_teacher_code`); the page never sees the
// code's hash. Answers true once the right code is typed, false on "Avbryt".

export const WRONG_CODE = 'Feil lærerkode. Prøv igjen.';

// ctx: { doc, invoke }; title and message name what the code is for.
export function askTeacherCode(ctx, { title, message }) {
  const doc = ctx.doc;
  const dialog = doc.createElement('dialog');
  dialog.id = 'teacher-code-dialog';
  dialog.setAttribute('aria-labelledby', 'teacher-code-title');
  const heading = doc.createElement('h2');
  heading.id = 'teacher-code-title';
  heading.textContent = title;
  const text = doc.createElement('p');
  text.textContent = message;
  const label = doc.createElement('label');
  label.htmlFor = 'teacher-code-input';
  label.textContent = 'Lærerkode';
  const input = doc.createElement('input');
  input.type = 'password';
  input.id = 'teacher-code-input';
  input.autocomplete = 'off';
  const wrong = doc.createElement('p');
  wrong.id = 'teacher-code-wrong';
  wrong.setAttribute('role', 'alert');
  const cancel = doc.createElement('button');
  cancel.type = 'button';
  cancel.id = 'teacher-code-cancel';
  cancel.textContent = 'Avbryt';
  const ok = doc.createElement('button');
  ok.type = 'button';
  ok.id = 'teacher-code-ok';
  ok.textContent = 'OK';
  const buttons = doc.createElement('div');
  buttons.className = 'teacher-code-buttons';
  buttons.append(cancel, ok);
  dialog.append(heading, text, label, input, wrong, buttons);
  doc.body.append(dialog);

  return new Promise((resolve) => {
    const finish = (answer) => {
      if (dialog.open) dialog.close();
      dialog.remove();
      resolve(answer);
    };
    const check = async () => {
      ok.disabled = true;
      let right = false;
      try {
        right = (await ctx.invoke('check_teacher_code', { code: input.value })) === true;
      } catch {
        right = false;
      }
      ok.disabled = false;
      if (right) return finish(true);
      input.value = '';
      wrong.textContent = WRONG_CODE;
      input.focus();
    };
    ok.addEventListener('click', check);
    cancel.addEventListener('click', () => finish(false));
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        check();
      }
    });
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      finish(false);
    });
    if (typeof dialog.showModal === 'function') dialog.showModal();
    else dialog.setAttribute('open', '');
    input.focus();
  });
}
