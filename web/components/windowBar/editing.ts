// The Edit menu's work on the element that had the focus before the menu opened: its selection
// is kept when the menu takes the focus, and put back before copying, cutting or pasting.
import { isDesktopShell, readClipboardText, writeClipboardText } from "@/lib/shell";

type TextField = HTMLInputElement | HTMLTextAreaElement;

/** Where the user was: the focused element and the selection in it or on the page. */
export interface EditTarget {
  element: Element | null;
  field?: { start: number; end: number };
  ranges: Range[];
}

function isTextField(element: Element | null): element is TextField {
  if (element instanceof HTMLTextAreaElement) return true;
  if (!(element instanceof HTMLInputElement)) return false;
  // Only these input types carry a text selection.
  return ["text", "search", "url", "tel", "password", ""].includes(element.type);
}

export function captureEditTarget(element: Element | null): EditTarget {
  const selection = typeof window === "undefined" ? null : window.getSelection();
  const ranges: Range[] = [];
  for (let index = 0; selection && index < selection.rangeCount; index += 1)
    ranges.push(selection.getRangeAt(index).cloneRange());
  if (isTextField(element)) {
    return { element, field: { start: element.selectionStart ?? 0, end: element.selectionEnd ?? 0 }, ranges };
  }
  return { element, ranges };
}

/** Gives the focus and the selection back to where they were when the menu opened. */
export function restoreEditTarget(target: EditTarget): void {
  const { element } = target;
  if (element instanceof HTMLElement && element.isConnected) element.focus({ preventScroll: true });
  if (isTextField(element) && target.field) {
    element.setSelectionRange(target.field.start, target.field.end);
    return;
  }
  const selection = window.getSelection();
  if (!selection || target.ranges.length === 0) return;
  selection.removeAllRanges();
  for (const range of target.ranges) selection.addRange(range);
}

function selectedText(target: EditTarget): string {
  const { element } = target;
  if (isTextField(element) && target.field) return element.value.slice(target.field.start, target.field.end);
  return target.ranges.map((range) => range.toString()).join("");
}

// A value set through the prototype's setter, then an input event: React's change tracking sees
// the old value and reports the change to the component that owns the field.
function replaceFieldText(field: TextField, start: number, end: number, text: string): void {
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(prototype, "value")?.set;
  const value = field.value.slice(0, start) + text + field.value.slice(end);
  if (setter) setter.call(field, value);
  else field.value = value;
  const caret = start + text.length;
  field.setSelectionRange(caret, caret);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

function editableRange(target: EditTarget): Range | null {
  const range = target.ranges[0];
  if (!range) return null;
  const node = range.commonAncestorContainer;
  const element = node instanceof Element ? node : node.parentElement;
  return element instanceof HTMLElement && element.isContentEditable ? range : null;
}

function canEdit(field: TextField): boolean {
  return !field.readOnly && !field.disabled;
}

async function writeText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch (refused) {
    if (!isDesktopShell()) throw refused;
    await writeClipboardText(text);
  }
}

// The webview refuses the page's own clipboard read outside a user gesture it trusts; the
// clipboard service reads the same system clipboard.
async function readText(): Promise<string> {
  try {
    if (!navigator.clipboard?.readText) throw new Error("the page cannot read the clipboard");
    return await navigator.clipboard.readText();
  } catch (refused) {
    if (!isDesktopShell()) throw refused;
    return readClipboardText();
  }
}

export async function copySelection(target: EditTarget): Promise<void> {
  try {
    await writeText(selectedText(target));
  } catch (failure) {
    console.error("Failed to copy:", failure);
  }
}

/** Copies, then empties the selection where it can be edited; text of the page itself is only copied. */
export async function cutSelection(target: EditTarget): Promise<void> {
  try {
    await writeText(selectedText(target));
    const { element } = target;
    if (isTextField(element) && target.field) {
      if (canEdit(element)) replaceFieldText(element, target.field.start, target.field.end, "");
      return;
    }
    editableRange(target)?.deleteContents();
  } catch (failure) {
    console.error("Failed to cut:", failure);
  }
}

/** Puts the clipboard's text, as plain text, in place of the selection. */
export async function pasteText(target: EditTarget): Promise<void> {
  try {
    const text = await readText();
    const { element } = target;
    if (isTextField(element) && target.field) {
      if (!element.isConnected || !canEdit(element)) return;
      // The field may have changed since the menu opened; the selection is kept inside it.
      const end = Math.min(target.field.end, element.value.length);
      replaceFieldText(element, Math.min(target.field.start, end), end, text);
      return;
    }
    const range = editableRange(target);
    if (!range) return;
    range.deleteContents();
    const node = document.createTextNode(text);
    range.insertNode(node);
    const selection = window.getSelection();
    selection?.removeAllRanges();
    const after = document.createRange();
    after.setStartAfter(node);
    selection?.addRange(after);
    node.parentElement?.dispatchEvent(new Event("input", { bubbles: true }));
  } catch (failure) {
    console.error("Failed to paste:", failure);
  }
}

export function selectAll(target: EditTarget): void {
  if (isTextField(target.element)) {
    target.element.select();
    return;
  }
  window.getSelection()?.selectAllChildren(document.body);
}
