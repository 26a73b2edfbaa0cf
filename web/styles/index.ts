// Global styles of the page.
import './base.css';
